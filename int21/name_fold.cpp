// What name_fold.h offers on every host but the folding of a code point
// itself (name_fold_host.h).
#include "name_fold.h"

#include "ascii_case.h"
#include "name_fold_host.h"
#include "order_fold.h"
#include "utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace int21 {

bool fold_code_points(std::string_view text, std::u32string& out) {
    if (!utf8_to_code_points(text, out)) return false;
    fold_case(out);
    return true;
}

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

namespace {

// The key of `name` with each code point folded by `fold`.
template <class Fold>
void append_key(std::string& out, std::string_view name, Fold&& fold) {
    std::u32string points;
    if (is_ascii(name) || !utf8_to_code_points(name, points)) {
        std::size_t at = out.size();
        out.append(name);
        for (std::size_t i = at; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
        return;
    }
    fold(points);
    for (char32_t c : points) append_utf8(out, c);
}

}  // namespace

void append_fold_key(std::string& out, std::string_view name) { append_key(out, name, fold_case); }

void append_order_key(std::string& out, std::string_view name) {
    append_key(out, name, [](std::u32string& points) {
        for (char32_t& c : points) c = order_fold(c);
    });
}

std::string order_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    append_order_key(key, name);
    return key;
}

std::string fold_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    append_fold_key(key, name);
    return key;
}

bool name_before(std::string_view a, std::string_view b) {
    // Two ASCII names (nearly every pair a big folder's merge compares)
    // are compared as their keys would be, without making them.
    if (is_ascii(a) && is_ascii(b)) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            char ka = ascii_lower(a[i]), kb = ascii_lower(b[i]);
            if (ka != kb) return ka < kb;
        }
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
    std::string ka = order_key(a), kb = order_key(b);
    return ka != kb ? ka < kb : a < b;
}

}  // namespace int21
