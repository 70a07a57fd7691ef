/*
 * Writes raw bytes as JSON text at three levels of fidelity: json_string keeps valid UTF-8,
 * json_stored escapes each high byte, and json_name turns to base64 when a name is not valid UTF-8
 * throughout. The UTF-8 checks rest on int21::utf8_next, whose result is taken as the sequence's
 * length, with 0 for none.
 */
#include "json_text.h"

#include "utf.h"

#include <cstdint>
#include <cstdio>

namespace {

void escape(std::string& out, unsigned code) {
    char u[8];
    // Codes here are single bytes, so the six characters and the NUL fit in `u`.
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
        } else if (char32_t code; std::size_t n = int21::utf8_next(bytes.substr(i), code)) {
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

namespace {

bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t code;
        std::size_t n = int21::utf8_next(bytes.substr(i), code);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string base64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes need 8 digits.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        // Missing bytes count as zero bits and their digits become padding: the single byte 41h
        // gives QQ==.
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Returns a bare member without braces or comma; `field` is copied unescaped, so it must need no
// escaping.
std::string json_name(std::string_view field, std::string_view bytes) {
    std::string out = "\"";
    out += field;
    if (valid_utf8(bytes)) return out + "\":" + json_string(bytes);
    return out + "_bytes\":\"" + base64(bytes) + "\"";
}
