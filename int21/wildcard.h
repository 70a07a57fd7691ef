#pragma once
#include <string_view>

namespace int21 {

// DOS wildcard match of one name component, without regard to ASCII case.
// '*' matches any run of characters (dots included, possibly none), '?'
// exactly one character. A pattern ending in ".*" also matches the name
// without that dot, so "*.*" matches every name and "README.*" matches README.
bool wildcard_match(std::string_view pattern, std::string_view name);

bool has_wildcards(std::string_view text);

// ASCII-only case folding, as DOS compares names: a-z equal A-Z, every
// other byte only itself.
bool same_name(std::string_view a, std::string_view b);

}  // namespace int21
