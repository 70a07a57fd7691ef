#pragma once
// The text of a keylist entry below its path line, in the DOS form, the
// long form and as JSON. Pure functions: keylist.cpp prints what they give.

#include "walk.h"
#include "xbase.h"

#include <cstdint>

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

// keylist --keys: below the entry, each tag's keys in the tag's own order,
// a line each: a tab, the record number, a tab and the value (text as
// stored with its control bytes as '?', numbers, dates as YYYYMMDD or
// nothing for an empty date, logicals T or F). A multi-tag file's tags
// each start with a line of the tag name and a colon; each tag ends with a
// line of the keys counted (and why the walk stopped, when it did) and an
// empty line.
std::string keys_heading(const index_description& header, const index_key& tag);
std::string key_line(std::uint32_t record, const key_value& value);
std::string keys_end(const walk_result& walk);

// With --json, one object per key: the path, the order (the tag's number,
// from 1, as the entry lists the tags), the tag (null where the format has
// none), the record number and the value typed as JSON types it (text,
// number, "YYYYMMDD" text, true or false); and after the keys of a tag
// whose walk stopped, one object saying why.
std::string key_json(std::string_view host_path, std::size_t order, const index_key& tag, std::uint32_t record,
                     const key_value& value);
std::string keys_end_json(std::string_view host_path, std::size_t order, const index_key& tag, const walk_result& walk);

// Why a walk stopped, with the page it names: "a page outside the file (the
// page at 1024 points to 99328)".
std::string fault_text(const walk_result& walk);
// A tag's name as JSON: null where the format has none.
std::string tag_json(const index_key& tag);
