#pragma once
// The console as DOS programs see it: text streams on standard output and
// standard error in which every line end goes out as CR LF (into files and
// pipes too), standard input with carriage returns dropped and Ctrl-Z
// ending the input, and the key read without echo of INT 21h 08h.
//
// Standard output is collected and written in large blocks; each message
// on standard error is written as soon as it is made. Output is flushed before
// every read from standard input, so a prompt or a page-break message is on
// screen before the program waits.

#include <cstdarg>
#include <string>
#include <string_view>

namespace int21 {

enum class con_stream { out, err };

void con_write(con_stream s, std::string_view text);
// Writes `bytes` as they are, line ends unchanged (for output that is not
// DOS text, such as JSON lines).
void con_write_raw(con_stream s, std::string_view bytes);
// Formats with %s (a text) and %c (one character) and writes as text; %%
// is a percent sign, and any other directive is written as it stands.
void con_printf(con_stream s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// From now on every message on standard error is a plain line for the
// programs that read it: "program: text" ended by a line feed alone,
// without the bell, the blank line and the DOS double blank after a colon
// ("\aPath not found:  %s\n\n" becomes "keylist: Path not found: C:X\n");
// a message that starts with its program's name already keeps its text.
// Set once, by the modes whose standard output a program reads (keylist
// --json, setmark --list); the DOS dialogue keeps its messages byte for
// byte.
void con_plain_messages(const char* program);

// Writes out what is pending, then `text` as text, without asking for
// memory: for the message that memory ran out.
void con_write_now(con_stream s, std::string_view text);

// Writes out what is pending. When standard output cannot be written the
// program says so on standard error and ends with status 1, or ends quietly
// when the reader has gone (a closed pipe). Standard error failing is not
// reported anywhere: there is nowhere left to report it.
void con_flush();
// Flushes and closes standard output at the end of a run; a failure is
// reported as con_flush reports it.
void con_finish();

// One line without its line end, up to its first NUL; false at the end of
// input with nothing read. Only its first `keep` bytes are kept, whatever
// its length; `cut` tells whether there were more.
bool con_read_line(std::string& line, std::size_t keep = 65536, bool* cut = nullptr);
// One character of the text stream, or -1 at the end of input.
int con_read_char();
// One key, without echo: at a terminal echo and line buffering are off for
// that one byte and the terminal is put back afterwards, also when a
// signal ends the program meanwhile. From a file or pipe, one byte.
// -1 at the end of input.
int con_read_key();

}  // namespace int21
