#pragma once
// Little-endian words written into a file's bytes, for the programs that
// make the benchmark's index files.

#include <cstdint>
#include <string>

namespace bench {

inline void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

}  // namespace bench
