#pragma once
// _VQ_FUNC: the DOS services both programs reach the operating system
// through. One routine per INT 21h service, each answering with a uniform
// result: -1 (or a null pointer) on failure, never a reason.
//
// The library is built twice. The keylist build carries every routine but
// _VQ_MKDIR and searches with attribute mask 00h; the setmark build carries
// the drive, directory, make-directory and search routines and searches
// with mask 23h, so that hidden files are found too. What the library
// offers beyond DOS is in _vq_ext.h.

#include "search.h"

#include <cstddef>

#if !defined(VQ_BUILD_KEYLIST) && !defined(VQ_BUILD_SETMARK)
#error "build _vq_func with VQ_BUILD_KEYLIST or VQ_BUILD_SETMARK"
#endif

// The current-directory text: a fixed backslash, then what the host
// reports, however deep the directory. The buffer grows when a text needs
// more room; a buffer it outgrows is kept, so a pointer GET_DIR returned
// stays valid (its text is rewritten by the next GET_DIR).
extern char* CURR_DIR;

// The search record. Its name field holds the host's own name, up to 255
// bytes (on Windows 255 UTF-16 units, in UTF-8). A pointer into it stays
// valid; its text changes at the next FIND_FIRST or FIND_NEXT.
extern int21::dos_dta DTA;

int GET_DRIVE();
int SET_DRIVE(int drive);
// Points into CURR_DIR: valid until the next GET_DIR rewrites it.
char* GET_DIR();
int SET_DIR(const char* path);
#ifdef VQ_BUILD_SETMARK
int _VQ_MKDIR(const char* path);
#endif
// Point into DTA's name field.
char* FIND_FIRST(const char* pattern);
char* FIND_NEXT();
// A Linux addition: the find first of a name the shell gave, searched as
// the host names it (a name int21::is_host_name tells: one that holds a
// backslash, a colon, a wildcard or a ".." step, which FIND_FIRST would
// read as DOS path text). The search is then FIND_FIRST's.
char* _VQ_FIND_HOST(const char* path);
// A Linux addition, as INT 21h 59h gives the extended error of the last
// call that failed: the host's reason (its errno, or int21's LINK_REFUSED)
// for the last routine here that failed.
int _VQ_HOST_ERROR();

#ifdef VQ_BUILD_KEYLIST
int OPEN_FILE(const char* path, int mode);
int CREATE_FILE(const char* path, int attributes);
long long READ_FILE(int handle, void* buffer, std::size_t count);
long long WRITE_FILE(int handle, const void* buffer, std::size_t count);
int CLOSE_FILE(int handle);
long long SEEK_FILE(int handle, long long offset, int origin);
long long TELL_FILE(int handle);
int RENAME_FILE(const char* old_path, const char* new_path);
int DELETE_FILE(const char* path);
#endif
