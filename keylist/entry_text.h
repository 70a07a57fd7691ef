#pragma once
// The text of a keylist entry below its path line, in the DOS form, the
// long form and as JSON. Pure functions: keylist.cpp prints what they give.

#include "xbase.h"

#include <string>
#include <string_view>

// The key lines and the blank line that ends the entry, lines ending in
// "\n" (the console makes them DOS text). A single-key file: a tab and the
// key upper-cased, as DOS printed it. A multi-tag file: per tag a tab, the
// tag name, a colon, a blank and the key, all upper-cased; a tab alone when
// it has no tags. Stored texts are shown up to their first control byte,
// every other byte as stored (a to z upper-cased). The long form adds below
// each key line what the header says of it (see keylist(1)).
std::string entry_lines(const index_description& header, bool long_form);

// One JSON object per key, each on a line ending in "\n".
std::string json_lines(const index_description& header, std::string_view host_path, std::string_view dos_path);
