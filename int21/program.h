#pragma once
// What both programs answer alike on Linux, beside their DOS dialogue.

namespace int21 {

// --help or --version as the only argument: prints the usage text or the
// version on standard output and returns true; the program then ends with
// status 0. A file of either name is still reached as ./--help.
bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage);

}  // namespace int21
