#pragma once
// What both programs answer alike on Linux, beside their DOS dialogue.

namespace int21 {

// --help or --version as the only argument: prints the usage text or the
// version on standard output and returns true; the program then ends with
// status 0. A file of either name is still reached as ./--help.
bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage);

// The drives are set up from the drive map. When no drive holds the
// working directory, says so in one line on standard error and returns
// false: the program then ends with status 2, before doing anything else.
bool start_drives(const char* program);

}  // namespace int21
