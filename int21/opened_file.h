#pragma once
#include "host_result.h"
#include "host_limits.h"
#include "unique_fd.h"

#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace int21 {

// The first block of a file: what a handle open for reading reads in one
// host read the first time it reads there. A block shorter than asked for
// is the end of the file.
inline constexpr std::size_t FIRST_BLOCK = HOST_BLOCK;
struct first_block {
    std::unique_ptr<unsigned char[]> bytes;  // room for FIRST_BLOCK bytes, kept for the next file
    std::size_t size = 0;
    bool loaded = false;  // `size` bytes of this file are in it
};
// The bytes of a first block another part keeps; null when none was read.
struct first_block_view {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

// A file this layer has opened, with what the host said of it when it did
// and the host name it was reached by; and its first block, when a search
// read it as it looked at the file (valid while the open lasts).
struct opened_file {
    unique_fd fd;
    struct stat st {};
    std::string name;
    first_block_view head{};
};

// Added to every open: no controlling terminal, and a FIFO put in a file's
// place makes the open fail or read nothing instead of waiting.
inline constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Whether two stats are of one file: the same device and inode.
inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `name` in the folder `dir`, opened with `flags` (OPEN_FLAGS added;
// `mode` for a file O_CREAT makes), with what fstat says of it.
inline result<opened_file> open_at(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd = openat(dir, name, flags | OPEN_FLAGS, mode);
    if (fd < 0) return last_error();
    opened_file f{unique_fd(fd), {}, name};
    if (fstat(fd, &f.st) != 0) return last_error();
    return f;
}

}  // namespace int21
