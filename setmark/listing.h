#pragma once

#include <string>
#include <vector>

// A pattern, and whether it is a name the shell gave that the host names
// otherwise than DOS would read it (int21::is_host_name).
struct pattern_arg {
    std::string text;
    bool host_name = false;
};

// setmark --list: prints the DOS attributes of every file that matches the
// patterns (none: *.* in the current directory), hidden and system files
// included, one line each, each file once, and changes nothing. Returns
// the exit status: 1 when a pattern matched nothing, a link was not
// followed or a file's attributes could not be read, else 0. With
// `recursive`, each pattern's name part is matched in its folder and in
// every folder below it, as setmark --recursive changes them.
int list_attributes(const std::vector<pattern_arg>& patterns, bool recursive = false);
