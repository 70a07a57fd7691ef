#pragma once
// UTF-8 and UTF-16 text, converted without the host: the Windows host
// speaks UTF-16 to the system and UTF-8 to the layers above it. Strict as
// ICU's conversion on Linux is: overlong forms, surrogates and code points
// beyond 10FFFFh are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace int21 {

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point in `c`; 0 when it does not start with one (an invalid byte, or a
// sequence cut short).
std::size_t utf8_next(std::string_view text, char32_t& c);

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
