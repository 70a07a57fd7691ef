#pragma once
// What _VQ_FUNC offers beyond the DOS services (_vq_func.h), in the same
// build: the matches of a search opened as the files the search found, the
// names of the searches to come looked up ahead of their turn, the first
// block of a file read in place, and setmark's wider search mask.

#include "_vq_func.h"

#include <cstddef>

#ifdef VQ_BUILD_SETMARK
// The attribute mask FIND_FIRST passes from now on (setmark --system adds
// the system bit to 23h). Returns the mask before.
int _VQ_SEARCH_MASK(int mask);
#endif

#ifdef VQ_BUILD_KEYLIST
// Opens the match of the search whose record is `record` (the file the
// search found, in the folder searched, whatever its name would mean as a
// DOS path), as OPEN_FILE opens a file.
int OPEN_MATCH(const int21::dos_dta& record, int mode);
// The patterns FIND_FIRST will be given next, as keylist takes its
// arguments: patterns[count - 1] first, back to patterns[0]. The names
// among them are looked up ahead of their searches (int21's
// plan_searches), which changes nothing FIND_FIRST gives.
void _VQ_FIND_AHEAD(char* const* patterns, int count);
// The bytes `count` bytes from `offset` of a file open for reading, when
// its handle holds them already (its first block), to be looked at in
// place until the handle is closed; a null pointer when a READ_FILE must
// fetch them. The position does not move.
const char* PEEK_FILE(int handle, long long offset, std::size_t count);
#endif
