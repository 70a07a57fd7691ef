#pragma once
// The Linux host's types behind host_file.h: descriptors and struct stat.

#include "shared_fd.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace int21 {

using host_handle = unique_fd;
// One descriptor several holders keep open (the drive table's folders,
// which a search keeps while it lasts).
using shared_handle = shared_fd;
using host_ref = int;
inline constexpr host_ref NO_REF = -1;
using file_facts = struct stat;

// Added to every open: no controlling terminal, and a FIFO put in a file's
// place makes the open fail or read nothing instead of waiting.
inline constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Whether two stats are of one file: the same device and inode.
inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace int21
