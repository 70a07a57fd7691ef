#pragma once
// setmark's command line, read once, in one place: the options, and the
// arguments DOS counts (patterns and attribute texts), in the order given.
//
// An argument that names an existing file, folder or link (as the shell
// gives names, from the working directory) is a pattern, whatever its first
// character: no name the shell expanded is ever taken for attribute text or
// an option. Of the others, one that starts with a plus or a minus sign is
// attribute text, unless it is an option: -l or --list, --system,
// --recursive, --help,
// -h or /? as the only argument, --version. Any other argument that starts with
// "--", or a minus sign followed by a letter that names no attribute (A, H,
// R, S, in either case), is no option setmark knows, and the run ends
// there. "--" ends the options: every argument after it is a pattern.

#include <string>
#include <vector>

struct command_line {
    enum class action { change, list, help, version, unknown_option };
    action what = action::change;
    bool system_too = false;    // --system
    bool recursive = false;     // --recursive (-r is attribute text: read-only cleared)
    std::string unknown;        // the argument that is no option, for unknown_option
    // Patterns and attribute texts, in the order given; a pattern that is a
    // name the shell gave, which the host names otherwise than DOS would
    // read it, says so (int21::is_host_name).
    struct argument {
        std::string text;
        bool pattern = false;
        bool host_name = false;
    };
    std::vector<argument> arguments;
};

command_line read_command_line(int argc, char** argv);

// Attribute text, as an argument is read: a sign first.
bool is_attribute_text(const std::string& arg);
