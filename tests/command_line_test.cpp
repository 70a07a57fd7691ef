// setmark's command line read as a table, in a folder whose file names look
// like attribute text and options: a name that is there is a pattern,
// whatever its first character; attribute text and options are only what
// has their form and names nothing.
#include "command_line.h"
#include "host_fixture.h"

namespace {

using action = command_line::action;

struct row {
    std::vector<std::string> argv;
    action what;
    std::string arguments;  // each argument, "p:" for a pattern, "a:" for attribute text, "h:" a host name
    bool system_too = false;
    std::string unknown = {};
};

class command_line_table : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        for (const char* f : {"+HS.TXT", "-R.TXT", "--list", "-L", "+", "-", "A.TXT", "..\\UP.TXT"})
            testsupport::write_file(at(f), f);
    }
    static std::string shown(const command_line& c) {
        std::string out;
        for (const auto& a : c.arguments) out += std::string(a.host_name ? "h:" : a.pattern ? "p:" : "a:") + a.text + " ";
        return out;
    }
};

TEST_F(command_line_table, names_that_are_there_are_patterns) {
    const row rows[] = {
        // What the shell makes of * +R: every name a pattern, +R the text.
        {{"+", "+HS.TXT", "-", "--list", "-L", "-R.TXT", "A.TXT", "+R"}, action::change,
         "p:+ p:+HS.TXT p:- p:--list p:-L p:-R.TXT p:A.TXT a:+R "},
        {{"A.TXT", "+R", "-h", "+", "-"}, action::change, "p:A.TXT a:+R a:-h p:+ p:- "},
        // Text that names nothing keeps its DOS meaning.
        {{"B.TXT", "+r", "-HS", "+X", "-1"}, action::change, "p:B.TXT a:+r a:-HS a:+X a:-1 "},
        // A name DOS would read as path text is a host name.
        {{"..\\UP.TXT", "+A"}, action::change, "h:..\\UP.TXT a:+A "},
        {{"..\\NONE.TXT", "+A"}, action::change, "p:..\\NONE.TXT a:+A "},
        // Options anywhere before "--"; after it every argument is a pattern.
        {{"A.TXT", "-l"}, action::list, "p:A.TXT "},
        {{"--system", "A.TXT", "-S"}, action::change, "p:A.TXT a:-S ", true},
        {{"+R", "--", "-R.TXT", "-H", "--bogus"}, action::change, "a:+R p:-R.TXT p:-H p:--bogus "},
        {{"--list", "--system", "*.*"}, action::change, "p:--list p:*.* ", true},
        // Help and version, anywhere; -h only alone, else it clears hidden.
        {{"-h"}, action::help, ""},
        {{"/?"}, action::help, ""},
        // Beside other arguments, /? is a pattern (the root's one-letter names).
        {{"A.TXT", "/?", "+R"}, action::change, "p:A.TXT p:/? a:+R "},
        {{"A.TXT", "--help", "+R"}, action::help, "p:A.TXT a:+R "},
        {{"--version", "--bogus"}, action::version, ""},
        // A mistyped option is none: the run ends, nothing changed.
        {{"--hidden", "A.TXT"}, action::unknown_option, "p:A.TXT ", false, "--hidden"},
        {{"A.TXT", "--show-all"}, action::unknown_option, "p:A.TXT ", false, "--show-all"},
        {{"-x", "A.TXT"}, action::unknown_option, "p:A.TXT ", false, "-x"},
        {{"-Hidden", "A.TXT"}, action::unknown_option, "p:A.TXT ", false, "-Hidden"},
        {{"A.TXT", "-LR"}, action::unknown_option, "p:A.TXT ", false, "-LR"},
        {{"--x", "--help"}, action::unknown_option, "", false, "--x"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> texts{"setmark"};
        texts.insert(texts.end(), r.argv.begin(), r.argv.end());
        std::vector<char*> argv;
        for (auto& t : texts) argv.push_back(t.data());
        auto c = read_command_line(static_cast<int>(argv.size()), argv.data());
        std::string what = texts[1] + " ...";
        EXPECT_EQ(c.what, r.what) << what;
        EXPECT_EQ(shown(c), r.arguments) << what;
        EXPECT_EQ(c.system_too, r.system_too) << what;
        EXPECT_EQ(c.unknown, r.unknown) << what;
    }
}

}  // namespace
