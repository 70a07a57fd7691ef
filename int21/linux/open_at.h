#pragma once
// The Linux host's open of a name in a folder held by descriptor.

#include "host_result.h"
#include "opened_file.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace int21 {

// `name` in the folder `dir`, opened with `flags` (OPEN_FLAGS added;
// `mode` for a file O_CREAT makes), with what fstat says of it.
inline result<opened_file> open_at(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd = openat(dir, name, flags | OPEN_FLAGS, mode);
    if (fd < 0) return last_error("openat");
    opened_file f{unique_fd(fd), {}, name};
    if (fstat(fd, &f.st) != 0) return last_error("fstat");
    return f;
}

}  // namespace int21
