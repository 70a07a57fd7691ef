/*
 * Sorts an argument vector into options and operands in one pass from left to right, looking each
 * option up in the caller's table. The first error ends the pass, and what was read before it
 * stays in the result beside the message. Values and operand texts point into argv, so those
 * strings must outlive the result.
 */
#include "options.h"

#include "console.h"

#include <cstring>
#include <string_view>

namespace int21 {
namespace {

// The whole name must match: --tab does not find a row named table.
const option_row* by_long(std::span<const option_row> table, std::string_view name) {
    for (const auto& o : table)
        if (o.long_name && name == o.long_name) return &o;
    return nullptr;
}

const option_row* by_short(std::span<const option_row> table, char c) {
    for (const auto& o : table)
        if (o.short_name && o.short_name == c) return &o;
    return nullptr;
}

}  // namespace

command_line read_command_line(int argc, char** argv, std::span<const option_row> table,
                               bool (*is_operand)(const char* arg)) {
    command_line out;
    bool ended = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // An empty argument is an operand too, as its first character is no dash. A null
        // is_operand leaves that test out.
        if (ended || arg[0] != '-' || arg[1] == '\0' || (is_operand && is_operand(arg))) {
            out.operands.push_back({arg, ended});
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            ended = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view text(arg + 2);
            std::size_t eq = text.find('=');
            // Without '=' eq is npos, and substr then takes the whole text.
            std::string_view name = text.substr(0, eq);
            const option_row* o = by_long(table, name);
            if (!o) {
                out.error = "unrecognized option '--" + std::string(name) + "'";
                return out;
            }
            const char* value = nullptr;
            if (eq != std::string_view::npos) {
                if (!o->takes_value) {
                    out.error = "option '--" + std::string(name) + "' doesn't allow an argument";
                    return out;
                }
                // For --table=FILE eq is 5, so the value starts at arg + 8. A bare "--table="
                // gives an empty string, not null.
                value = arg + 2 + eq + 1;
            } else if (o->takes_value) {
                if (i + 1 >= argc) {
                    out.error = "option '--" + std::string(name) + "' requires an argument";
                    return out;
                }
                // Taken whatever it looks like, even "--"; stepping i keeps it from being read
                // again.
                value = argv[++i];
            }
            out.options.push_back({o->id, value});
            continue;
        }
        for (const char* p = arg + 1; *p; ++p) {
            const option_row* o = by_short(table, *p);
            if (!o) {
                out.error = std::string("invalid option -- '") + *p + "'";
                return out;
            }
            if (!o->takes_value) {
                out.options.push_back({o->id, nullptr});
                continue;
            }
            if (p[1] != '\0') {
                // With l and r as flags and t taking a value, -lrtFILE gives l, r, then t with
                // FILE.
                out.options.push_back({o->id, p + 1});
            } else if (i + 1 < argc) {
                out.options.push_back({o->id, argv[++i]});
            } else {
                out.error = std::string("option requires an argument -- '") + *p + "'";
                return out;
            }
            // The value used up the rest of the cluster, so its letters must not be read as
            // options.
            break;
        }
    }
    return out;
}

void tell_usage_error(const char* program, const std::string& error) {
    std::string p(program);
    con_write_raw(con_stream::err, p + ": " + error + "\nTry '" + p + " --help' for more information.\n");
    con_finish();
}

}  // namespace int21
