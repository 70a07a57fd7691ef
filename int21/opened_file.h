#pragma once
#include "unique_fd.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace int21 {

// A file this layer has opened, with what the host said of it when it did
// and the host name it was reached by.
struct opened_file {
    unique_fd fd;
    struct stat st {};
    std::string name;
};

// Added to every open: no controlling terminal, and a FIFO put in a file's
// place makes the open fail or read nothing instead of waiting.
inline constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace int21
