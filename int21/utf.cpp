/*
 * Converts between UTF-8, UTF-16 and code points, one character at a time. Reading UTF-8 goes
 * through utf8_next, whose 0 makes utf8_to_code_points fail but utf8_to_utf16 substitute; writing
 * it goes through append_utf8. No state is kept between calls.
 */
#include "utf.h"

namespace int21 {

bool utf8_to_code_points(std::string_view text, std::u32string& out) {
    out.clear();
    while (!text.empty()) {
        char32_t c;
        std::size_t n = utf8_next(text, c);
        if (n == 0) return false;
        out.push_back(c);
        text.remove_prefix(n);
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: the top 4 bits, then 6 and 6.
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::u16string utf8_to_utf16(std::string_view text, char16_t (*invalid)(unsigned char)) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c;
        std::size_t n = utf8_next(text, c);
        if (n == 0) {
            out += invalid(static_cast<unsigned char>(text[0]));
            // Only one byte is skipped, so a valid sequence right after a bad byte is still
            // decoded.
            text.remove_prefix(1);
            continue;
        }
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 leaves F600h: its top ten bits give D83D, its low ten DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (c >> 10));
            out += static_cast<char16_t>(0xdc00 + (c & 0x3ff));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate as the last unit has no partner to read and falls to the replacement
        // below.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        append_utf8(out, c);
    }
    return out;
}

std::size_t utf8_complete_prefix(std::string_view text) {
    // A cut sequence is at most three bytes: a lead byte and what follows it.
    std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        auto b = static_cast<unsigned char>(text[size - back]);
        if ((b & 0xc0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        // With E2 82 at the end, the lead is 2 back but needs 3, so both bytes are left out; with
        // E2 82 AC nothing is.
        return need > back ? size - back : size;
    }
    // Three continuation bytes at the end are no cut sequence: they finish a four-byte one or are
    // invalid, so the whole text is returned, as it is when empty.
    return size;
}

}  // namespace int21
