#pragma once
// The Linux host's side of the stored attribute word: the extended
// attribute user.DOSATTRIB, read and written on a file held open.

#include "attribute_word.h"
#include "host_result.h"

#include <string>
#include <sys/types.h>

namespace int21 {

// --- the value, on the host

// A file held open: for reading, or, when the user may not read it, as an
// O_PATH descriptor, which the host reaches through /proc/self/fd.
struct inode_ref {
    int fd = -1;
    bool path_only = false;
};

result<stored_value> read_value(inode_ref file);
// Writes `value`, or removes the value when `value` is null.
status write_value(inode_ref file, const std::string* value);
status change_mode(inode_ref file, mode_t mode);

// Whether the user may write the file's value (and so its data): the
// host's own check, made before anything is written.
status may_write(inode_ref file);

// The value of the entry `name` of the folder `dir_fd`, for searches,
// which look at entries they have not opened. A link is never followed:
// its own value (a link has none) is read.
result<stored_value> read_value_at(int dir_fd, const char* name);

}  // namespace int21
