#pragma once
// Sizes the host sets, named once.

#include <cstddef>

namespace int21 {

// A host file name is at most this many bytes (NAME_MAX), so a buffer of
// HOST_NAME_ROOM holds any with its NUL. Windows counts 255 UTF-16 code
// units, which take up to 3 bytes each in UTF-8.
#ifdef _WIN32
inline constexpr std::size_t HOST_NAME_BYTES = 3 * 255;
#else
inline constexpr std::size_t HOST_NAME_BYTES = 255;
#endif
inline constexpr std::size_t HOST_NAME_ROOM = HOST_NAME_BYTES + 1;

// The host's page and the usual file system block: the unit of the reads
// that take a file's first bytes and of buffered console input.
inline constexpr std::size_t HOST_BLOCK = 4096;

}  // namespace int21
