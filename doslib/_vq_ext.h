#pragma once
// What _VQ_FUNC offers beyond the DOS services (_vq_func.h), in the same
// build: the matches of a search opened as the files the search found, the
// names of the searches to come looked up ahead of their turn, the first
// block of a file read in place, and setmark's wider search mask.

#include "_vq_func.h"

#include <cstddef>

// The attribute mask FIND_FIRST passes from now on (setmark --system adds
// the system bit to 23h, keylist --all the hidden and system bits to 00h).
// Returns the mask before.
int _VQ_SEARCH_MASK(int mask);

// -r/--recursive: a tree walked as a DOS program walks it, with a search
// for the subdirectories (attribute 10h, with the build's hidden and system
// bits) of each folder in turn (int21's folder_walk.h). _VQ_WALK_FIRST
// begins at the folder `dir` names ("" for the current directory): 0, or -1
// when it is not there. _VQ_WALK_NEXT steps to the next folder below it,
// each folder before the folders below it, and returns its path from the
// first folder ("SUB\DEEP"); null at the end. A folder that cannot be
// entered is handed out too, for the program to say so (int21's
// told_walk_failure); nothing is then searched there. _VQ_FIND_WALKED is
// FIND_FIRST of a bare name pattern in the folder in hand ("" at first).
int _VQ_WALK_FIRST(const char* dir);
char* _VQ_WALK_NEXT();
char* _VQ_FIND_WALKED(const char* name_pattern);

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
// READ_FILE at `offset`, the position left where it is: threads may read
// one handle at once this way (keylist --check walks an index's subtrees
// and reads parts of its table side by side). The bytes read, or -1.
long long READ_FILE_AT(int handle, long long offset, void* buffer, std::size_t count);
// The processors the program may run on: how many threads a job split
// across them keeps busy.
int _VQ_PROCESSORS();
#endif
