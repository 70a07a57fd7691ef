#pragma once
// The header every format reader reads its fields through, little-endian
// numbers by the one reader of them (int21/little_endian.h), and the texts
// headers keep: NUL-terminated fields, blank- or NUL-padded names. A read
// past the bytes held gives zeros, so a reader that checked its sizes first
// never reads outside them.

#include "little_endian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class header_bytes {
public:
    explicit header_bytes(std::string_view bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::string_view view() const { return bytes_; }

    unsigned u8(std::size_t at) const { return int21::le::u8(bytes_, at); }
    unsigned u16(std::size_t at) const { return int21::le::u16(bytes_, at); }
    std::uint32_t u32(std::size_t at) const { return int21::le::u32(bytes_, at); }
    // Compact index interior nodes keep their numbers big-endian.
    std::uint32_t u32_big(std::size_t at) const {
        return static_cast<std::uint32_t>(u8(at)) << 24 | static_cast<std::uint32_t>(u8(at + 1)) << 16 |
               static_cast<std::uint32_t>(u8(at + 2)) << 8 | u8(at + 3);
    }

    // The bytes of a field, cut to what is held.
    std::string_view field(std::size_t at, std::size_t length) const {
        if (at >= bytes_.size()) return {};
        return bytes_.substr(at, length);
    }
    // A NUL-terminated text field: up to its NUL, or the whole field when
    // it is full (a 256-character NTX key has no NUL). Every other byte is
    // kept, code-page bytes above 7Fh too.
    std::string text(std::size_t at, std::size_t length) const {
        std::string_view f = field(at, length);
        return std::string(f.substr(0, f.find('\0')));
    }
    // A blank- or NUL-padded name, without its padding.
    std::string name(std::size_t at, std::size_t length) const {
        std::string_view f = field(at, length);
        f = f.substr(0, f.find('\0'));
        while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
        return std::string(f);
    }

private:
    std::string_view bytes_;
};
