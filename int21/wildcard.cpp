#include "wildcard.h"

#include "ascii_case.h"
#include "name_fold.h"

#include <string>

namespace int21 {
namespace {

unsigned char fold(char c) {
    return static_cast<unsigned char>(ascii_upper(c));
}

// Greedy match with a single backtrack point at the last star: linear for
// the patterns people type, and never worse than pattern length times name
// length. `Text` is a string of bytes, folded by `fold` as they are
// compared, or of code points already folded.
template <class Text, class Fold>
bool match_plain(const Text& pat, const Text& name, Fold same) {
    std::size_t p = 0, n = 0;
    std::size_t star = Text::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pat.size() && (pat[p] == '?' || same(pat[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != Text::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool match_text(std::string_view pat, std::string_view name) {
    if (!is_ascii(pat) || !is_ascii(name)) {
        std::u32string p, n;
        if (fold_code_points(pat, p) && fold_code_points(name, n))
            return match_plain(p, n, [](char32_t a, char32_t b) { return a == b; });
    }
    // A star and then plain text ("*.NTX"), the pattern most often typed:
    // the name's end compared, which is what the greedy match finds.
    if (pat.size() > 1 && pat[0] == '*' && pat.find_first_of("*?", 1) == std::string_view::npos) {
        std::string_view end = pat.substr(1);
        if (name.size() < end.size()) return false;
        std::string_view tail = name.substr(name.size() - end.size());
        for (std::size_t i = 0; i < end.size(); ++i)
            if (fold(end[i]) != fold(tail[i])) return false;
        return true;
    }
    return match_plain(pat, name, [](char a, char b) { return fold(a) == fold(b); });
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern.empty() || name.empty()) return false;
    if (match_text(pattern, name)) return true;
    if (pattern.size() >= 2 && ends_with(pattern, ".*")) return match_text(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.size() >= 2 && ends_with(pattern, ".") && name.find('.') == std::string_view::npos)
        return match_text(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool has_wildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool same_name(std::string_view a, std::string_view b) {
    if (is_ascii(a) && is_ascii(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i])) return false;
        return true;
    }
    return fold_key(a) == fold_key(b);
}

}  // namespace int21
