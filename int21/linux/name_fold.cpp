// Names folded as this host folds them: Linux names are bytes, and a name
// that is valid UTF-8 is folded letter by letter by Unicode simple case
// folding, through ICU.
#include "name_fold_host.h"

#include <unicode/uchar.h>

namespace int21 {

void fold_case(std::u32string& points) {
    for (char32_t& c : points) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace int21
