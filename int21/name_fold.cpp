#include "name_fold.h"

#include <cstdint>
#include <cstring>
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
    // Eight bytes at a time: names are looked at once per entry of a folder.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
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

void append_fold_key(std::string& out, std::string_view name) {
    std::u32string points;
    if (is_ascii(name) || !fold_code_points(name, points)) {
        std::size_t at = out.size();
        out.append(name);
        for (std::size_t i = at; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
        return;
    }
    for (char32_t c : points) append_utf8(out, c);
}

std::string fold_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    append_fold_key(key, name);
    return key;
}

bool name_before(std::string_view a, std::string_view b) {
    std::string ka = fold_key(a), kb = fold_key(b);
    return ka != kb ? ka < kb : a < b;
}

}  // namespace int21
