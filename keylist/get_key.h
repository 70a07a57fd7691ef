#pragma once
// The header key reader: what get_key fills (the key text, the header
// read), and what it is told for its messages (the directory shown, the
// stream they go to), shared with keylist's listing driver.

#include "ascii_case.h"
#include "console.h"
#include "search.h"
#include "xbase.h"

#include <cstddef>
#include <string>

// The directory text of the pattern in hand (C:\DATA), shown in entries
// and in get_key's messages.
inline std::string dirpath;
// The key text get_key fills: the probe's key text (at most 255
// characters), or a recognised file's first key cut to 255. Entries are
// printed from header_read, which keeps every text whole.
inline char keyexpr[256];
inline constexpr std::size_t KEY_MAX = sizeof keyexpr - 1;

// What get_key read of the last header: a format's description with a key
// per tag, or the probe's, which says "probed".
inline index_description header_read;

// Where keylist's DOS messages go: standard output, or standard error when
// standard output carries JSON.
inline int21::con_stream messages = int21::con_stream::out;
// A failure DOS never had was told (the run's exit status is then 1).
inline bool told_failure = false;

// Reads the key text from the header of the index file `name` (the match
// name of a search) into `key`, and all of it into `header_read`: by the
// header's structure when its format is recognised (for a multi-tag file
// `key` holds the first tag's key), otherwise by probing offsets 10, 22 and
// 24. Returns -1 after printing why the file cannot be used, otherwise the
// byte count of the last read (for a probed file 1, or 0 when its key text
// ran into the end of the file).
int get_key(char* name, char* key);
// The same for the match of the search whose record is `record`: the file
// the search found, opened through the record (its name, in the messages,
// is the record's name field).
int get_key(int21::dos_dta& record, char* key);

// In place, a-z to A-Z only.
using int21::ascii_upcase;
using int21::ascii_upper;
