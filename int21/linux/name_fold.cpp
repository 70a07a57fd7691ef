// Names folded as this host folds them: Linux names are bytes, and a name
// that is valid UTF-8 is folded letter by letter by Unicode simple case
// folding, through ICU. The rest of name_fold.h is host-neutral
// (name_fold.cpp); the Windows build has its own file for this one.
#include "name_fold.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace int21 {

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

}  // namespace int21
