#pragma once
// How this host folds the case of a name's characters, for name_fold.cpp:
// on Linux by Unicode simple case folding, through ICU
// (linux/name_fold.cpp); on Windows as its file systems compare names
// (windows/name_fold.cpp).

#include <string>

namespace int21 {

// Each code point of `points`, folded in place.
void fold_case(std::u32string& points);

}  // namespace int21
