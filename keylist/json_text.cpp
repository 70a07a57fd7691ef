#include "json_text.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence of two or more bytes at the start
// of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xc0) == 0x80; };
    unsigned c = b(0);
    if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xe0 && b(1) < 0xa0) return 0;  // overlong
        if (c == 0xed && b(1) > 0x9f) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xf0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xf4 && b(1) > 0x8f) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

void escape(std::string& out, unsigned code) {
    char u[8];
    std::snprintf(u, sizeof u, "\\u%04x", code);
    out += u;
}

}  // namespace

std::string json_string(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') out += '\\';
            if (c < 0x20) escape(out, c);
            else out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = utf8_length(bytes.substr(i))) {
            out.append(bytes, i, n);
            i += n;
        } else {
            escape(out, c);
            ++i;
        }
    }
    return out + "\"";
}

std::string json_stored(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        unsigned c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20 || c >= 0x80) escape(out, c);
        else out += ch;
    }
    return out + "\"";
}
