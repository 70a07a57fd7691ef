#pragma once
// DOS file handles (INT 21h 3Ch-3Fh, 40h, 42h) over host descriptors.
// Handles 0, 1 and 2 are standard input, output and error; files opened
// here get the lowest free handle from 5 on, as under DOS. Positions are
// 64-bit. All results follow DOS: -1 on failure.

#include "dos_attr.h"

#include <cstdint>
#include <string_view>

namespace int21 {

enum : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
enum : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

int open_handle(std::string_view dos_path, int access);
int create_handle(std::string_view dos_path, attr_word attributes);
long long read_handle(int handle, void* buffer, std::size_t count);
long long write_handle(int handle, const void* buffer, std::size_t count);
int close_handle(int handle);
long long seek_handle(int handle, long long offset, int origin);

}  // namespace int21
