#include "command_line.h"

#include "ascii_case.h"
#include "search.h"

#include <string_view>

bool is_attribute_text(const std::string& arg) { return !arg.empty() && (arg[0] == '+' || arg[0] == '-'); }

// A minus sign and a letter A, H, R and S are not: a mistyped option
// (-L, --hidden) is never read as attribute text that clears something.
static bool has_other_letter(std::string_view arg) {
    for (char c : arg.substr(1)) {
        char u = int21::ascii_upper(c);
        if (int21::is_ascii_letter(c) && u != 'A' && u != 'H' && u != 'R' && u != 'S') return true;
    }
    return false;
}

command_line read_command_line(int argc, char** argv) {
    using action = command_line::action;
    command_line c;
    bool options = true;
    // The first of --help, --version and an unknown option decides.
    auto decide = [&c](action a, std::string_view arg = {}) {
        if (c.what == action::change || c.what == action::list) {
            c.what = a;
            c.unknown = arg;
        }
    };
    // "/?" on its own asks for the help, as it does of DOS and Windows
    // commands (with other arguments it is a pattern).
    if (argc == 2 && std::string_view(argv[1]) == "/?") {
        c.what = action::help;
        return c;
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!options || !is_attribute_text(arg) || int21::names_host_entry(arg)) {
            c.arguments.push_back({arg, true, int21::is_host_name(arg)});
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--list" || arg == "-l") {
            if (c.what == action::change) c.what = action::list;
        } else if (arg == "--system") {
            c.system_too = true;
        } else if (arg == "--recursive") {
            c.recursive = true;
        } else if (arg == "--help" || (arg == "-h" && argc == 2)) {
            decide(action::help);
        } else if (arg == "--version") {
            decide(action::version);
        } else if (arg.starts_with("--") || (arg[0] == '-' && has_other_letter(arg))) {
            decide(action::unknown_option, arg);
        } else {
            c.arguments.push_back({arg, false, false});
        }
    }
    return c;
}
