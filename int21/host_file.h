#pragma once
// The host's own types, under the names the services speak in: what holds
// a file or folder open (host_handle), a reference to one held elsewhere
// (host_ref, NO_REF when none), and what a look at a file tells
// (file_facts). Linux: descriptors and struct stat (host_file_linux.h);
// Windows: handles, the volume serial and 64-bit file index as the file's
// identity, and the attribute bits (host_file_win.h).

#ifdef _WIN32
#include "host_file_win.h"
#else
#include "host_file_linux.h"
#endif
