#pragma once
#include "host_file.h"
#include "host_limits.h"

#include <cstddef>
#include <memory>
#include <string>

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
    host_handle fd;
    file_facts st {};
    std::string name;
    first_block_view head{};
};

}  // namespace int21
