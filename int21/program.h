#pragma once
// What both programs answer alike on Linux, beside their DOS dialogue.

#include "console.h"

namespace int21 {

// --help or --version as the only argument: prints the usage text or the
// version on standard output and returns true; the program then ends with
// status 0. A file of either name is still reached as ./--help.
bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage);
// The usage text, or the program's name and version, on standard output.
void tell_usage(const char* usage);
void tell_version(const char* program);

// The drives are set up from the drive map. When no drive holds the
// working directory, says so in one line on standard error and returns
// false: the program then ends with status 2, before doing anything else.
bool start_drives(const char* program);

// After a find first that found nothing: when the cause was one DOS never
// had (search.h's last_search_failure), says so on `s` and returns true;
// the program's exit status is then 1.
//   "\aCannot read folder %s: %s\n\n"  with the folder and the host's reason
//   "\aOut of memory\n\n"
//   "\aInvalid drive specification:  %c\n\n"  a drive that is not there
//   "Link %s not followed\n\n"  a link on the way that is not followed
bool told_search_failure(con_stream s);
// "\aOut of memory\n\n", written without asking for more, for a program
// that has run out of it; it then ends with status 1.
void tell_out_of_memory(con_stream s);

}  // namespace int21
