#pragma once
// What each host's handles do for handles.cpp, which keeps the handle
// table the same on every host: the standard streams (0 standard input, 1
// standard output, 2 standard error), reads and writes at a position of
// the handle's own, the close, and the create.

#include "host_file.h"
#include "host_result.h"
#include "lookup.h"
#include "opened_file.h"

#include <cstddef>

namespace int21::handles_host {

// Whether a handle open for reading only keeps the first block of its
// file (handles.cpp): on Linux it does; a Windows handle reads from the
// system every time.
bool keeps_first_blocks();

// Whether the process has the standard stream `stream`.
bool has_stream(int stream);
result<std::size_t> read_stream(int stream, void* buffer, std::size_t count);
result<std::size_t> write_stream(int stream, const void* buffer, std::size_t count);
result<long long> seek_stream(int stream, long long offset, int origin);
status close_stream(int stream);

// Reads at `at`: the bytes read, fewer than `count` only at the end of the
// file.
result<std::size_t> read_at(host_ref file, void* buffer, std::size_t count, long long at);
// Writes at `at`: the bytes written, which may be fewer than `count`.
result<std::size_t> write_at(host_ref file, const void* buffer, std::size_t count, long long at);
// Closes the file, saying whether the host's close failed.
status close_file(host_handle file);

// Creates the file `where` names, or empties the one of that name (found
// without regard to case), open for reading and writing.
result<opened_file> create_file(const found_name& where);

}  // namespace int21::handles_host
