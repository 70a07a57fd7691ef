#pragma once
// INT 21h 39h, 41h and 56h on DOS paths, and the C library's open and
// close of a file for reading, which DOS programs reach by DOS path too.

#include "host_result.h"
#include "lookup.h"

#include <string_view>

namespace int21 {

// Fails when a file or folder of that name exists, found without regard
// to case.
status make_dir(const found_name& where);
status delete_file(const found_name& where);
// Fails when the new name exists, as DOS does: a rename never replaces a file.
status rename_file(const found_name& from, const found_name& to);
// The same on DOS paths, each resolved first.
status make_dir(std::string_view dos_path);
status delete_file(std::string_view dos_path);
status rename_file(std::string_view old_path, std::string_view new_path);

// fopen(path, "r") and fclose as a DOS C library offers them: a descriptor.
result<int> c_open_read(std::string_view dos_path);
status c_close(int fd);

}  // namespace int21
