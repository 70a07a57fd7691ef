#pragma once
// What both programs answer alike on Linux, beside their DOS dialogue.

#include "code_page.h"
#include "console.h"

#include <memory>
#include <string>

// A program's manual as this host's build has it, for its --help: the
// manual page keylist(1) on Linux, the text keylist.txt beside the program
// in the Windows zip.
#ifdef _WIN32
#define DOSUTILS_MANUAL(program) #program ".txt"
#else
#define DOSUTILS_MANUAL(program) #program "(1)"
#endif

namespace int21 {

// --help or --version as the only argument: prints the usage text or the
// version on standard output and returns true; the program then ends with
// status 0. A file of either name is still reached as ./--help.
bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage);
// The usage text, or the program's name and version, on standard output.
void tell_usage(const char* usage);
void tell_version(const char* program);

// The code page the stored texts a program shows are written in: from
// --codepage CP or --codepage=CP, taken out of the arguments wherever it
// stands before "--" (the last one counts), else from the environment
// variable DOSCODEPAGE (unset or empty: none).
struct code_page_request {
    std::string name;            // empty: none asked for
    const char* from = nullptr;  // "--codepage" or "DOSCODEPAGE"
    bool value_missing = false;  // --codepage with nothing after it
};
code_page_request take_code_page_request(int& argc, char** argv);
// Opens what `request` asks for into `cp` (null when nothing was asked
// for). When it names no code page the host can convert, says so in one
// line on standard error and returns false: the program then ends with
// status 2.
//   "keylist: unknown code page 9999 (--codepage)"
//   "keylist: --codepage needs a code page, such as 850"
bool open_code_page(const code_page_request& request, const char* program, std::unique_ptr<code_page>& cp);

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
// After a step of a walk of a tree (folder_walk.h) to a folder that could
// not be entered: says why as told_search_failure does, and returns true;
// the program goes on with the rest and its exit status is then 1.
bool told_walk_failure(con_stream s);
// "\aOut of memory\n\n", written without asking for more, for a program
// that has run out of it; it then ends with status 1.
void tell_out_of_memory(con_stream s);

}  // namespace int21
