#pragma once
// Names compared without regard to case, as this host does it: the one
// place that knows Unicode. Linux names are bytes, usually UTF-8; a name
// that is valid UTF-8 is folded letter by letter (Unicode simple case
// folding, through ICU), any other name byte by byte, A-Z as a-z only.
// A host whose file system folds names itself supplies its own file.

#include <string>
#include <string_view>

namespace int21 {

// True when every byte is below 80h.
bool is_ascii(std::string_view text);

// The code points of `text` when it is valid UTF-8, each folded; false
// (and `out` unspecified) when it is not.
bool fold_code_points(std::string_view text, std::u32string& out);

// The text names are compared and ordered by without regard to case: the
// folded name in UTF-8 for a valid UTF-8 name, else the bytes with A-Z
// turned into a-z. Two names are the same name when their keys are equal;
// a valid and an invalid name never are.
std::string fold_key(std::string_view name);
// The same, appended to `out`.
void append_fold_key(std::string& out, std::string_view name);

// The text names are ordered by, the same on every host: as fold_key, but
// folded by Unicode simple case folding (order_fold.h) whatever the host's
// own rule, so that a folder's names come in one order on every host.
std::string order_key(std::string_view name);
void append_order_key(std::string& out, std::string_view name);

// The order matches come in: without regard to case (by order_key), and in
// byte order among names whose keys are equal.
bool name_before(std::string_view a, std::string_view b);

}  // namespace int21
