#pragma once
// What each host's console does for console.cpp, which keeps what is
// the same on both: the two buffered output streams and their order, the
// CR LF line ends, the input buffer, the line and character reads. Stream
// 0 is standard output, 1 standard error.

#include <string>
#include <string_view>

namespace int21::console_host {

// The line end of the host's own message that standard output cannot be
// written: CR LF, or a line feed alone once messages are plain lines.
const char* message_line_end();

// Writes all of `data`. When the host refuses, sets `failed`; for standard
// output the host then says so on standard error and ends the program
// (quietly when the reader has gone).
void write_stream(int stream, std::string_view data, bool& failed);
// Writes `data` as it is, asking for no memory, errors ignored: for the
// message that memory ran out.
void write_unbuffered(int stream, std::string_view data);
// After the last flush of a run: closes standard output, or writes what
// the host still holds, reporting a failure as write_stream does.
void finish();

// Reads what standard input offers next into `into` (replacing what it
// held); false at the end of input.
bool read_input(std::string& into);

enum class key_read { got, end, no_terminal };
// One key without echo, as the bytes it gives, when standard input is a
// terminal or console; no_terminal otherwise (the key is then the next
// byte of the stream).
key_read read_key(std::string& into);

}  // namespace int21::console_host
