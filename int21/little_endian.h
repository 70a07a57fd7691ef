#pragma once
// Little-endian fields of the stored values Samba writes, read and written
// in place (the index readers have their own, xbase/header_bytes.h, outside
// this layer). The caller checks the sizes first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace int21::le {

inline std::uint16_t get_u16(std::string_view v, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(v[at]) | static_cast<unsigned char>(v[at + 1]) << 8);
}
inline std::uint32_t get_u32(std::string_view v, std::size_t at) {
    return static_cast<std::uint32_t>(get_u16(v, at)) | static_cast<std::uint32_t>(get_u16(v, at + 2)) << 16;
}
// Appends.
inline void put_u16(std::string& v, unsigned x) {
    v.push_back(static_cast<char>(x & 0xff));
    v.push_back(static_cast<char>((x >> 8) & 0xff));
}
// Over the four bytes at `at`.
inline void put_u32(std::string& v, std::size_t at, std::uint32_t x) {
    for (std::size_t i = 0; i < 4; ++i) v[at + i] = static_cast<char>((x >> (8 * i)) & 0xff);
}

}  // namespace int21::le
