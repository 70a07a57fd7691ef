#pragma once
// Little-endian numbers in bytes, read and written in place: the one
// reader of the fields of Samba's stored values (attribute_word.cpp) and
// of the index headers (xbase/header_bytes.h). A byte past the end of the
// bytes held reads as 0, so a reader that checked its sizes first never
// reads outside them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace int21::le {

inline unsigned u8(std::string_view v, std::size_t at) { return at < v.size() ? static_cast<unsigned char>(v[at]) : 0; }
inline std::uint16_t u16(std::string_view v, std::size_t at) {
    return static_cast<std::uint16_t>(u8(v, at) | u8(v, at + 1) << 8);
}
inline std::uint32_t u32(std::string_view v, std::size_t at) {
    return static_cast<std::uint32_t>(u16(v, at)) | static_cast<std::uint32_t>(u16(v, at + 2)) << 16;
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
