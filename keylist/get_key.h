#pragma once
// The header key reader: the key text an index file's header stores, read
// into the listing driver's keyexpr (keylist.h), and all the header says,
// kept in header_read for the entry.

#include "keylist.h"
#include "search.h"
#include "xbase.h"

// What get_key read of the last header: a format's description with a key
// per tag, or the probe's, which says "probed".
inline index_description header_read;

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

// Prints one of get_key's messages (a format of two %s: dirpath and the
// file's name, both upper-cased in place) where keylist's messages go.
void file_message(const char* format, char* name);

// In place, a-z to A-Z only.
using int21::ascii_upcase;
using int21::ascii_upper;
