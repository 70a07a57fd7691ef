#pragma once
// INT 21h 3Bh, change the current directory: a DOS path resolved against
// the drive table, whose entry for the drive then holds the folder.

#include "host_result.h"

#include <string_view>

namespace int21 {

// A change back to the directory that the drive's last change left (the
// restore every keylist pattern ends with) returns to that very folder,
// held open meanwhile, even when it was renamed or removed since.
status change_dir(std::string_view dos_path);

}  // namespace int21
