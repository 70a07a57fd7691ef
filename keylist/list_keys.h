#pragma once
// keylist --keys: every key of every tag of a listed file, walked from the
// file below its entry.

#include "entry_text.h"
#include "search.h"
#include "xbase.h"

#include <string_view>

// Walks each tag of `header` (what get_key read of the match whose search
// record is `record`) and prints its keys below the entry: as text lines,
// or with `json` as JSON objects naming `host_path`. A probed file has no
// keys to walk. Text keys are written through `decode` (see entry_text.h).
// False when the file cannot be opened or read (said in a
// DOS message), or when a tag's tree does not hold (its keys up to the
// fault are printed, then why the walk stopped).
bool list_keys(int21::dos_dta& record, const index_description& header, std::string_view host_path, bool json,
               const stored_decoder& decode = {});
