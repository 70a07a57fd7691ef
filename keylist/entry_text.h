#pragma once
// The text of a keylist entry below its path line, in the DOS form, the
// long form and as JSON. Pure functions: keylist.cpp prints what they give.

#include "walk.h"
#include "xbase.h"

#include <cstdint>

#include <functional>
#include <string>
#include <string_view>

// How a stored text (a key, a FOR condition, a tag or table name, a key of
// the tree) is written: without a decoder as its bytes stand; with one in
// UTF-8, decoded from the DOS code page the index was written in. In the
// DOS form a text is upper-cased (a to z) before it is decoded, as DOS
// upper-cased its bytes.
using stored_decoder = std::function<std::string(std::string_view)>;

// The key lines and the blank line that ends the entry, lines ending in
// "\n" (the console makes them DOS text). A single-key file: a tab and the
// key upper-cased, as DOS printed it. A multi-tag file: per tag a tab, the
// tag name, a colon, a blank and the key, all upper-cased; a tab alone when
// it has no tags. Stored texts are shown up to their first control byte,
// every other byte as stored (a to z upper-cased). The long form adds below
// each key line what the header says of it (see keylist(1)).
std::string entry_lines(const index_description& header, bool long_form, const stored_decoder& decode = {});

// One JSON object per key, each on a line ending in "\n". With a decoder
// each stored text (tag, key, for, table) is its decoded text, and beside
// it (tag_bytes, key_bytes, for_bytes, table_bytes) its stored bytes as
// they are written without one. A path that is not valid UTF-8 is given as
// path_bytes (and dos as dos_bytes), in base64.
std::string json_lines(const index_description& header, std::string_view host_path, std::string_view dos_path,
                       const stored_decoder& decode = {});

// keylist --keys: below the entry, each tag's keys in the tag's own order,
// a line each: a tab, the record number, a tab and the value (text as
// stored with its control bytes as '?', numbers, dates as YYYYMMDD or
// nothing for an empty date, logicals T or F). A multi-tag file's tags
// each start with a line of the tag name and a colon; each tag ends with a
// line of the keys counted (and why the walk stopped, when it did) and an
// empty line.
std::string keys_heading(const index_description& header, const index_key& tag, const stored_decoder& decode = {});
std::string key_line(std::uint32_t record, const key_value& value, const stored_decoder& decode = {});
std::string keys_end(const walk_result& walk);

// With --json, one object per key: the path, the order (the tag's number,
// from 1, as the entry lists the tags), the tag (null where the format has
// none), the record number and the value typed as JSON types it (text,
// number, "YYYYMMDD" text, true or false); and after the keys of a tag
// whose walk stopped, one object saying why. With a decoder the tag and a
// text value are decoded, with tag_bytes and value_bytes (for text values)
// beside them.
std::string key_json(std::string_view host_path, std::size_t order, const index_key& tag, std::uint32_t record,
                     const key_value& value, const stored_decoder& decode = {});
std::string keys_end_json(std::string_view host_path, std::size_t order, const index_key& tag, const walk_result& walk,
                          const stored_decoder& decode = {});

// Why a walk stopped, with the page it names: "a page outside the file (the
// page at 1024 points to 99328)".
std::string fault_text(const walk_result& walk);
// A tag's JSON fields: ,"tag": its name (null where the format has none),
// and with a decoder its decoded name and ,"tag_bytes": the name as stored.
std::string tag_json(const index_key& tag, const stored_decoder& decode = {});
// A stored text as the DOS form shows it (to its first control byte, a-z
// upper-cased), decoded.
std::string shown_upper(std::string_view stored, const stored_decoder& decode = {});
