#pragma once
// keylist --check: whether each tag of a listed file is sound, stale or
// broken, told below its entry.

#include "entry_text.h"
#include "search.h"
#include "xbase.h"

#include <string>
#include <string_view>

// Walks each tag of `header` (what get_key read of the match whose search
// record is `record`) and compares its keys with the table it belongs to:
// `table` when the user named one (a DOS path), else the table the engines
// take (an MDX's own, else the .DBF of the index's base name beside it, in
// the current directory, which is the match's). Prints a verdict per tag,
// as text lines or with `json` as JSON objects naming `host_path`, its tag
// names decoded by `decode` as the entry's are. False when any tag is not
// sound, or the file cannot be read.
bool check_index(int21::dos_dta& record, const index_description& header, std::string_view host_path,
                 const std::string& table, bool json, const stored_decoder& decode = {});
