#pragma once
// The Linux additions' options, read the GNU way: anywhere before "--", in
// any order, short ones combined (-lr), a value after "=" or as the next
// argument. Each program lists its options in a table; what is not an
// option is an operand (a pattern, attribute text, DOS's /P), in the order
// given.

#include <span>
#include <string>
#include <vector>

namespace int21 {

struct option_row {
    const char* long_name;  // without the dashes; null when there is none
    char short_name;        // 0 when there is none
    bool takes_value;       // --table FILE, --table=FILE, -tFILE, -t FILE
    int id;                 // what the program calls the option
};

struct given_option {
    int id;
    const char* value;  // null for an option without one
};

struct operand {
    char* text;
    bool after_end;  // stands after "--"
};

struct command_line {
    std::vector<given_option> options;  // in the order given
    std::vector<operand> operands;      // in the order given
    std::string error;                  // empty, or why the line cannot be read
};

// Reads argv[1] .. argv[argc - 1] against `table`. An argument that
// begins with a dash is an option unless it is "-" alone, stands after
// "--", or `is_operand` says it is one (a name that exists, as the shell
// expanded it). An option the table does not know, or one whose value is
// missing or not wanted, is an error ("unrecognized option '--x'",
// "invalid option -- 'x'", "option '--x' requires an argument", ...).
command_line read_command_line(int argc, char** argv, std::span<const option_row> table,
                               bool (*is_operand)(const char* arg));

// "PROGRAM: ERROR\nTry 'PROGRAM --help' for more information.\n" on
// standard error; the program then ends with status 2.
void tell_usage_error(const char* program, const std::string& error);

}  // namespace int21
