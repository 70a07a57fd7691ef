// The options table reader: what each kind of argument becomes.
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The ids double as the digits read() prints, so 0, 1 and 2 in the expected strings stand for
// long, all and table.
enum { o_long, o_all, o_table };
constexpr int21::option_row TABLE[] = {
    {"long", 'l', false, o_long}, {"all", 'a', false, o_all}, {"table", 't', true, o_table}};

// Replaces a disk lookup: "-x.ntx" counts as an existing file and becomes an operand, while
// "-y.ntx" is read as short options and fails at 'y'.
bool exists(const char* arg) { return std::strcmp(arg, "-x.ntx") == 0; }

// The options as "id=value" (or "id"), the operands as "text" (or "^text"
// after --), and the error, in one line.
std::string read(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so "prog" has to be inserted first: a later
    // insert could move them.
    for (auto& a : args) argv.push_back(a.data());
    auto line = int21::read_command_line(static_cast<int>(argv.size()), argv.data(), TABLE, exists);
    std::string out;
    for (const auto& o : line.options) {
        out += std::to_string(o.id);
        // An empty value still prints its "=", which keeps "--table=" ("2= ") apart from an option
        // without a value.
        if (o.value) out.append("=").append(o.value);
        out += ' ';
    }
    // Operands follow all options, so their interleaving is not shown.
    for (const auto& p : line.operands) out.append(p.after_end ? "^" : "").append(p.text).append(" ");
    // Options read before the error stay in the line: "-lq" gives "0 " and then the message.
    if (!line.error.empty()) out.append("! ").append(line.error);
    return out;
}

TEST(read_command_line, a_table_of_argument_lists) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a.ntx", "--long", "b.ntx"}, "0 a.ntx b.ntx "},
        {{"-la", "a"}, "0 1 a "},
        {{"-al", "/P"}, "1 0 /P "},
        {{"--table", "T.DBF", "x"}, "2=T.DBF x "},
        {{"--table=T.DBF"}, "2=T.DBF "},
        {{"--table="}, "2= "},
        {{"-tT.DBF", "-lt", "U.DBF"}, "2=T.DBF 0 2=U.DBF "},
        {{"-", "-x.ntx"}, "- -x.ntx "},
        {{"--", "--long", "-l"}, "^--long ^-l "},
        {{"a", "--", "--"}, "a ^-- "},
        {{"--table"}, "! option '--table' requires an argument"},
        {{"-t"}, "! option requires an argument -- 't'"},
        {{"--long=1"}, "! option '--long' doesn't allow an argument"},
        {{"--lon"}, "! unrecognized option '--lon'"},
        {{"-lq"}, "0 ! invalid option -- 'q'"},
        {{"-y.ntx"}, "! invalid option -- 'y'"},
    };
    for (const auto& [args, want] : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(read(args), want) << line;
    }
}

}  // namespace
