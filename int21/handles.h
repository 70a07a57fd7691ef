#pragma once
// DOS file handles (INT 21h 3Ch-3Fh, 40h, 42h) over host descriptors.
// Handles 0, 1 and 2 are standard input, output and error; files opened
// here get the lowest free handle from 5 on, as under DOS. A file's handle
// keeps its own position (64-bit); the end of the file is the size the
// host gave when it was opened, moved on by writes through the handle.

#include "attribute_word.h"
#include "host_result.h"
#include "target.h"

#include <cstddef>
#include <string_view>

namespace int21 {

enum : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
enum : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// A folder cannot be opened (EISDIR). The search's match opens as
// open_match opens it: read only, the file the search holds, with the
// first block it read.
result<int> open_handle(target& file, int access);
// The same for a DOS path, resolved first.
result<int> open_handle(std::string_view dos_path, int access);
// Creates the file, or empties the one of that name (found without regard
// to case), and gives it `attributes`.
result<int> create_handle(const found_name& where, attr_word attributes);
result<int> create_handle(std::string_view dos_path, attr_word attributes);
// Fails with EIO, reading nothing, when a file comes up short of what it
// held when it was opened (it shrank meanwhile).
result<std::size_t> read_handle(int handle, void* buffer, std::size_t count);
// Reads at `offset` of a file open for reading, leaving the handle's
// position where it was: several threads may read one handle so at once,
// while no handle is opened or closed. Fails with EIO as read_handle does.
result<std::size_t> read_handle_at(int handle, void* buffer, std::size_t count, long long offset);
// Whether a read of a file has failed in this run, for the exit status of
// a program that reports such a file and goes on.
bool a_file_read_failed();
// The bytes offset .. offset+count-1 of a file open for reading only, in
// place, when the handle holds them in its first block (read when the
// search looked at the file, or by a read there): what a read of them
// would give, without the copy. Null when it does not hold them all; the
// position does not move.
const unsigned char* peek_handle(int handle, long long offset, std::size_t count);
result<std::size_t> write_handle(int handle, const void* buffer, std::size_t count);
status close_handle(int handle);
result<long long> seek_handle(int handle, long long offset, int origin);

}  // namespace int21
