#include "name_fold.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace int21 {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void append_utf8(std::string& out, char32_t c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    // A folded code point is a valid one: the unsafe append cannot fail.
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, static_cast<UChar32>(c));
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool fold_code_points(std::string_view text, std::u32string& out) {
    out.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Ill-formed sequences, surrogates and overlong forms come back negative.
        if (c < 0) return false;
        out.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    }
    return true;
}

std::string fold_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    if (is_ascii(name)) {
        for (char c : name) key.push_back(ascii_lower(c));
        return key;
    }
    std::u32string points;
    if (!fold_code_points(name, points)) {
        for (char c : name) key.push_back(ascii_lower(c));
        return key;
    }
    for (char32_t c : points) append_utf8(key, c);
    return key;
}

bool name_before(std::string_view a, std::string_view b) {
    std::string ka = fold_key(a), kb = fold_key(b);
    return ka != kb ? ka < kb : a < b;
}

}  // namespace int21
