#include "json_text.h"

#include "utf.h"

#include <cstdio>

namespace {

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
