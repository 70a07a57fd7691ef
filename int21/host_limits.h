#pragma once
// Sizes the host sets, named once.

#include "host_file.h"

#include <cstddef>

namespace int21 {

// A host file name is at most HOST_NAME_BYTES bytes (host_file.h), so a
// buffer of HOST_NAME_ROOM holds any with its NUL.
inline constexpr std::size_t HOST_NAME_ROOM = HOST_NAME_BYTES + 1;

// The host's page and the usual file system block: the unit of the reads
// that take a file's first bytes and of buffered console input.
inline constexpr std::size_t HOST_BLOCK = 4096;

}  // namespace int21
