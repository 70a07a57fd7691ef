#pragma once
// The case folding names are listed in order by on every host (Unicode
// simple case folding, order_fold.cpp), apart from the case rule each
// host matches names by (name_fold_host.h): so that a folder's names come
// in one order whichever host lists them.

namespace int21 {

// The code point `c` folded.
char32_t order_fold(char32_t c);

}  // namespace int21
