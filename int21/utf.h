#pragma once
// UTF-8 and UTF-16 text, converted without the host: the one decoder of
// UTF-8 (names folded and matched, JSON written, the Windows host's UTF-16
// to the system and UTF-8 to the layers above it). Strict: overlong forms,
// surrogates and code points beyond 10FFFFh are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace int21 {

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point in `c`; 0 when it does not start with one (an invalid byte, or a
// sequence cut short).
inline std::size_t utf8_next(std::string_view text, char32_t& c) {
    if (text.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if (b0 >= 0xc2 && b0 <= 0xdf) n = 2, min = 0x80, c = b0 & 0x1f;
    else if (b0 >= 0xe0 && b0 <= 0xef) n = 3, min = 0x800, c = b0 & 0x0f;
    else if (b0 >= 0xf0 && b0 <= 0xf4) n = 4, min = 0x10000, c = b0 & 0x07;
    else return 0;
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    return n;
}

// The code points of `text`; false (and `out` unspecified) when it is not
// valid UTF-8.
bool utf8_to_code_points(std::string_view text, std::u32string& out);

// A valid code point appended in UTF-8.
void append_utf8(std::string& out, char32_t c);

// UTF-8 text as UTF-16; each byte that does not start a valid sequence
// becomes `invalid(byte)` (one code unit), so no text is refused.
std::u16string utf8_to_utf16(std::string_view text, char16_t (*invalid)(unsigned char));

// UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// The length of the leading part of `text` that holds no sequence cut short
// at its end: what can be converted now when more bytes may follow.
std::size_t utf8_complete_prefix(std::string_view text);

}  // namespace int21
