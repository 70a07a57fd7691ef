#pragma once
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
inline constexpr std::size_t FIRST_BLOCK = 4096;
struct first_block {
    std::unique_ptr<unsigned char[]> bytes;  // empty when not read
    std::size_t size = 0;
};

// A file this layer has opened, with what the host said of it when it did
// and the host name it was reached by; and its first block, when a search
// read it ahead.
struct opened_file {
    unique_fd fd;
    struct stat st {};
    std::string name;
    first_block head{};
};

// Added to every open: no controlling terminal, and a FIFO put in a file's
// place makes the open fail or read nothing instead of waiting.
inline constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace int21
