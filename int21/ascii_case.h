#pragma once
// ASCII letters as DOS upper-cases them, and as the xBase engines do in
// their names and texts: a-z to A-Z, every other byte as it is (names
// beyond ASCII are folded by name_fold.h). The one rule of ASCII case.

#include <string>

namespace int21 {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The same for a code point, and the other way (A-Z to a-z, as names are
// keyed when they are compared without regard to case).
constexpr char32_t ascii_upper(char32_t c) { return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c; }

// In place.
inline void ascii_upcase(char* text) {
    for (; *text; ++text) *text = ascii_upper(*text);
}
inline void ascii_upcase(std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) text[i] = ascii_upper(text[i]);
}

// The drive a letter names (A: 0), or -1 for a byte that is no letter.
constexpr int drive_of_letter(char c) { return is_ascii_letter(c) ? ascii_upper(c) - 'A' : -1; }

}  // namespace int21
