#pragma once
// INT 21h 39h, 41h and 56h on a resolved folder and name, and on DOS paths.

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

// Whether `host_path` (a program argument as the shell gave it, from the
// program's working directory) names an existing file, folder or link, as
// spelled.
bool host_entry_exists(const char* host_path);

}  // namespace int21
