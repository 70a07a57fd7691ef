#pragma once
#include <string_view>

namespace int21 {

// DOS wildcard match of one name component, without regard to case.
// '*' matches any run of characters (dots included, possibly none), '?'
// exactly one character. A pattern ending in ".*" also matches the name
// without that dot, so "*.*" matches every name and "README.*" matches
// README; a pattern ending in a dot also matches the names without an
// extension (no dot at all) that the pattern without its dot matches, so
// "*." finds README and "NOEXT." finds NOEXT, as under DOS and Windows.
// When the pattern and the name are both valid UTF-8, a character is a
// Unicode character and case is folded as name_fold.h says; otherwise
// both are taken byte by byte, only A-Z and a-z folding.
bool wildcard_match(std::string_view pattern, std::string_view name);

bool has_wildcards(std::string_view text);

// The same name without regard to case (name_fold.h).
bool same_name(std::string_view a, std::string_view b);

}  // namespace int21
