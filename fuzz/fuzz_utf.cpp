// UTF-8 and UTF-16 text as the Windows host converts it: a sequence read is
// the sequence written again, valid text comes back byte for byte through
// UTF-16, no input is refused by the fallback conversion, and UTF-16 of any
// kind comes out as valid UTF-8.
#include "utf.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
char16_t marked(unsigned char byte) { return static_cast<char16_t>(0xf700 + byte); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (std::string_view rest = text; !rest.empty();) {
        char32_t c;
        std::size_t n = int21::utf8_next(rest, c);
        if (n > 4 || n > rest.size()) std::abort();
        if (n == 0) {
            rest.remove_prefix(1);
            continue;
        }
        std::string again;
        int21::append_utf8(again, c);
        if (again != rest.substr(0, n)) std::abort();
        rest.remove_prefix(n);
    }

    std::u32string points;
    std::u16string wide = int21::utf8_to_utf16(text, marked);
    if (int21::utf8_to_code_points(text, points)) {
        if (int21::utf16_to_utf8(wide) != text) std::abort();
    } else if (std::none_of(wide.begin(), wide.end(), [](char16_t u) { return u >= 0xf780 && u <= 0xf7ff; })) {
        std::abort();  // invalid text converts with at least one fallback (bytes 80h-FFh)
    }

    std::size_t whole = int21::utf8_complete_prefix(text);
    if (whole > text.size() || whole + 3 < text.size()) std::abort();

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (!int21::utf8_to_code_points(int21::utf16_to_utf8(units), points)) std::abort();
    return 0;
}
