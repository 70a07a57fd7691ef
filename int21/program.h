#pragma once
// What both programs answer alike on Linux, beside their DOS dialogue.

#include "console.h"

namespace int21 {

// --help or --version as the only argument: prints the usage text or the
// version on standard output and returns true; the program then ends with
// status 0. A file of either name is still reached as ./--help.
bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage);

// The drives are set up from the drive map. When no drive holds the
// working directory, says so in one line on standard error and returns
// false: the program then ends with status 2, before doing anything else.
bool start_drives(const char* program);

// After a find first that found nothing: when the cause was a host failure
// (search.h's last_search_failure), says so in one line on `s` and returns
// true; the program's exit status is then 1.
//   "\aCannot read folder %s: %s\n\n"  with the folder and the host's reason
//   "\aOut of memory\n\n"
bool told_search_failure(con_stream s);
// After a step of a walk of a tree (folder_walk.h) to a folder that could
// not be entered: says why as told_search_failure does, and returns true;
// the program goes on with the rest and its exit status is then 1.
bool told_walk_failure(con_stream s);
// "\aOut of memory\n\n", written without asking for more, for a program
// that has run out of it; it then ends with status 1.
void tell_out_of_memory(con_stream s);

}  // namespace int21
