#pragma once
// The one little-endian reader every format reader reads its header through,
// and the texts headers keep: NUL-terminated fields, blank- or NUL-padded
// names. A read past the bytes held gives zeros, so a reader that checked
// its sizes first never reads outside them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class header_bytes {
public:
    explicit header_bytes(std::string_view bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::string_view view() const { return bytes_; }

    unsigned u8(std::size_t at) const { return at < bytes_.size() ? static_cast<unsigned char>(bytes_[at]) : 0; }
    unsigned u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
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
