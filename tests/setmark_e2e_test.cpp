// The built setmark program: standard error compared byte for byte, with
// the exit status and the attributes the files end up with.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

const std::string ASK_NAME = "\r\n\r\nPlease enter filename:  ";
const std::string ASK_ATTRS = "\r\n\r\nPlease enter attributes (A/H/R/S):  ";
const std::string ASK_OP = "\r\n\r\nPlease enter operation (+/-):  ";


class setmark : public ::testing::Test {
protected:
    temp_dir dir;

    void SetUp() override {
        for (const char* f : {"REPORT.TXT", "notes.txt", "a.bak", "b.bak"}) {
            write_file(dir / f, f);
            chmod((dir / f).c_str(), 0644);
        }
    }
    run_result setmark_run(const std::vector<std::string>& args, const std::string& input = {}) {
        return run(setmark_bin(), args, dir.path(), input);
    }
    std::string value(const std::string& name) { return stored_value(dir / name); }
    bool writable(const std::string& name) { return file_mode(dir / name) & 0200; }
};

TEST_F(setmark, a_pattern_and_an_attribute_text_from_the_command_line) {
    auto r = setmark_run({"REPORT.TXT", "+R"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, changed("REPORT.TXT"));
    EXPECT_FALSE(writable("REPORT.TXT"));
    EXPECT_EQ(value("REPORT.TXT"), "0x1\0"s);
    EXPECT_TRUE(writable("notes.txt"));
    EXPECT_EQ(value("notes.txt"), "<none>");
}

TEST_F(setmark, several_texts_join_in_reverse_and_the_earliest_sign_wins) {
    store_value(dir / "a.bak", "0x1");
    chmod((dir / "a.bak").c_str(), 0444);
    auto r = setmark_run({"*.BAK", "-R", "+A"});
    EXPECT_EQ(r.err, changed("a.bak") + changed("b.bak"));
    for (const char* f : {"a.bak", "b.bak"}) {
        EXPECT_EQ(value(f), "0x20\0"s) << f;
        EXPECT_TRUE(writable(f)) << f;
    }
    r = setmark_run({"notes.txt", "+R", "-R"});
    EXPECT_EQ(r.err, changed("notes.txt"));
    EXPECT_FALSE(writable("notes.txt"));
    // Every pattern is worked on, in the order given, each file once.
    r = setmark_run({"REPORT.TXT", "+A", "*.BAK", "A.BAK"});
    EXPECT_EQ(r.err, changed("REPORT.TXT") + changed("a.bak") + changed("b.bak"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(setmark, many_files_matched_again_by_a_pattern_and_a_hard_link_are_each_changed_once) {
    // More files than the table of files worked on starts with, hard
    // links among them: each is changed and told once, whatever names it.
    std::string want;
    for (int i = 0; i < 300; ++i) {
        std::string name = "F" + std::to_string(1000 + i) + ".DAT";
        write_file(dir / name, "x");
        want += changed(name);
    }
    ASSERT_EQ(link((dir / "F1000.DAT").c_str(), (dir / "G.DAT").c_str()), 0);
    auto r = setmark_run({"F*.DAT", "+A", "*.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(value("F1299.DAT"), "0x20\0"s);
}

TEST_F(setmark, one_attribute_text_asks_for_the_file_name_only) {
    auto r = setmark_run({"+H"}, "*.txt\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, ASK_NAME + changed("notes.txt") + changed("REPORT.TXT"));
    EXPECT_EQ(value("REPORT.TXT"), "0x2\0"s);
    EXPECT_EQ(value("notes.txt"), "0x2\0"s);
}

TEST_F(setmark, one_pattern_asks_for_attributes_then_operation) {
    auto r = setmark_run({"notes.txt"}, "ra\n+\n");
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + changed("notes.txt"));
    EXPECT_EQ(value("notes.txt"), "0x21\0"s);
    EXPECT_FALSE(writable("notes.txt"));
    // An empty answer at the attributes prompt leaves only the sign: the
    // word does not change, and nothing is written.
    r = setmark_run({"REPORT.TXT"}, "\n-\n");
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + changed("REPORT.TXT"));
    EXPECT_EQ(value("REPORT.TXT"), "<none>");
    // Only Enter at the operation prompt: the operation is a line end.
    r = setmark_run({"*.bak"}, "H\n\n");
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + failed("a.bak") + failed("b.bak"));
    EXPECT_EQ(value("a.bak"), "<none>");
}

TEST_F(setmark, no_arguments_asks_all_three_prompts) {
    auto r = setmark_run({}, "*.BAK\nA\n+rest of the line\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, ASK_NAME + ASK_ATTRS + ASK_OP + changed("a.bak") + changed("b.bak"));
    EXPECT_EQ(value("a.bak"), "0x20\0"s);
}

TEST_F(setmark, closed_input) {
    // An empty pattern matches nothing, which is said so.
    auto r = setmark_run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, ASK_NAME + ASK_ATTRS + ASK_OP + "\aNo matching files found:  \r\n\r\n");
    // A pattern that matches gets an operation of FFh: no sign.
    r = setmark_run({"*.bak"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + failed("a.bak") + failed("b.bak"));
    EXPECT_EQ(value("a.bak"), "<none>");
}

TEST_F(setmark, arguments_of_only_one_kind) {
    // Attribute texts alone leave the pattern empty, as under DOS.
    auto r = setmark_run({"+A", "-H"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\aNo matching files found:  \r\n\r\n");
    // Patterns alone leave the attribute text empty: every match fails.
    r = setmark_run({"*.bak", "REPORT.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, failed("a.bak") + failed("b.bak") + failed("REPORT.TXT"));
    EXPECT_EQ(value("a.bak"), "<none>");
}

TEST_F(setmark, hidden_files_are_found_and_system_files_never) {
    write_file(dir / ".dot.txt", "x");
    store_value(dir / "notes.txt", "0x22");
    store_value(dir / "REPORT.TXT", "0x4");
    auto r = setmark_run({"*.TXT", "-H"});
    EXPECT_EQ(r.err, failed(".dot.txt") + changed("notes.txt"));
    EXPECT_EQ(value("notes.txt"), "0x20\0"s);
    EXPECT_EQ(value("REPORT.TXT"), "0x4");
    EXPECT_EQ(value(".dot.txt"), "<none>");
    // Setting system makes a file disappear from the next search.
    EXPECT_EQ(setmark_run({"notes.txt", "+S"}).err, changed("notes.txt"));
    EXPECT_EQ(setmark_run({"notes.txt", "-S"}).err, "\aNo matching files found:  notes.txt\r\n\r\n");
}

TEST_F(setmark, a_pattern_with_a_directory_part_changes_the_files_there) {
    make_dir(dir / "Docs");
    write_file(dir / "Docs/notes.txt", "in docs");
    write_file(dir / "Docs/only.txt", "in docs");
    for (const std::string& pattern : {"\\DOCS\\*.TXT"s, "docs/*.txt"s, "DOCS\\*.TXT"s}) {
        std::string p = pattern[0] == '\\' ? "C:" + dir.path() + pattern : pattern;
        auto r = setmark_run({p, "+A"});
        EXPECT_EQ(r.status, 0) << p;
        EXPECT_EQ(r.err, changed("notes.txt") + changed("only.txt")) << p;
        EXPECT_EQ(stored_value(dir / "Docs/notes.txt"), "0x20\0"s) << p;
        EXPECT_EQ(value("notes.txt"), "<none>") << p << ": the same name in the current directory changed";
        setmark_run({p, "-A"});
    }
}

TEST_F(setmark, a_match_is_the_file_found_whatever_its_name_holds) {
    make_dir(dir / "colons");
    for (const char* f : {"c:x.txt", "x.txt", "a:1.txt"}) write_file(dir / ("colons/" + std::string(f)), f);
    auto r = setmark_run({"colons/*.txt", "+H"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("a:1.txt") + changed("c:x.txt") + changed("x.txt"));
    for (const char* f : {"c:x.txt", "x.txt", "a:1.txt"}) EXPECT_EQ(stored_value(dir / ("colons/" + std::string(f))), "0x2\0"s) << f;
}

TEST_F(setmark, each_typed_answer_ends_at_a_nul) {
    make_dir(dir / "sub");
    make_dir(dir / "junk");
    write_file(dir / "sub/a.txt", "x");
    auto r = setmark_run({"+A"}, "sub/*.txt\0junk/\n"s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, ASK_NAME + changed("a.txt"));
    EXPECT_EQ(stored_value(dir / "sub/a.txt"), "0x20\0"s);
    r = setmark_run({"notes.txt"}, "h\0r\n+\n"s);
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + changed("notes.txt"));
    EXPECT_EQ(value("notes.txt"), "0x2\0"s);
    EXPECT_TRUE(writable("notes.txt"));
    // A NUL is no operation sign.
    r = setmark_run({"notes.txt"}, "a\n\0+\n"s);
    EXPECT_EQ(r.err, ASK_ATTRS + ASK_OP + failed("notes.txt"));
    EXPECT_EQ(value("notes.txt"), "0x2\0"s);
}

TEST_F(setmark, long_patterns_and_attribute_texts_are_not_cut) {
    std::string folder = std::string(80, 'f');
    make_dir(dir / folder);
    write_file(dir / (folder + "/deep.txt"), "x");
    auto r = setmark_run({folder + "/deep.txt", "+                    H"});
    EXPECT_EQ(r.err, changed("deep.txt"));
    EXPECT_EQ(stored_value(dir / (folder + "/deep.txt")), "0x2\0"s);
    r = setmark_run({folder + "/deep.txt", "+A", "+", "+", "+", "+", "+", "+", "+", "+", "+", "-H"});
    EXPECT_EQ(stored_value(dir / (folder + "/deep.txt")), "0x20\0"s);
}

TEST_F(setmark, a_match_that_cannot_be_opened_ends_the_run_with_status_1) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    chmod(dir.path().c_str(), 0777);
    for (const char* f : {"REPORT.TXT", "notes.txt", "a.bak", "b.bak"}) chown((dir / f).c_str(), 65534, 65534);
    chmod((dir / "b.bak").c_str(), 0200);
    auto r = run_unprivileged(setmark_bin(), {"*.BAK", "+H"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed("a.bak") + "\aFile b.bak not found\r\n");
    EXPECT_EQ(value("a.bak"), "0x2\0"s);
    // A file the user may not change is reported, the run goes on, and it
    // ends with status 1.
    chmod((dir / "b.bak").c_str(), 0644);
    chown((dir / "REPORT.TXT").c_str(), 0, 0);
    r = run_unprivileged(setmark_bin(), {"*.TXT", "+A"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed("notes.txt") + failed("REPORT.TXT"));
    EXPECT_EQ(value("REPORT.TXT"), "<none>");
    // One the user may write but not own: the value goes in, the change of
    // its permissions is refused, and the value comes out again.
    chmod((dir / "REPORT.TXT").c_str(), 0666);
    r = run_unprivileged(setmark_bin(), {"REPORT.TXT", "+R"}, dir.path());
    EXPECT_EQ(r.err, failed("REPORT.TXT"));
    EXPECT_EQ(value("REPORT.TXT"), "<none>");
    EXPECT_EQ(file_mode(dir / "REPORT.TXT"), 0666u);
}

}  // namespace

namespace {

using namespace testsupport;
using namespace std::string_literals;

TEST(setmark_as_user, an_ordinary_user_protects_hides_and_releases_own_files) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    temp_dir dir;
    chmod(dir.path().c_str(), 0777);
    write_file(dir / "mine.txt", "x");
    chmod((dir / "mine.txt").c_str(), 0664);
    chown((dir / "mine.txt").c_str(), 65534, 65534);
    // The host lets only a writer change user attributes: read-only must
    // still be settable, and changeable once set.
    struct {
        const char* text;
        std::string stored;
        unsigned mode;
    } steps[] = {{"+R", "0x1\0"s, 0444}, {"+H", "0x3\0"s, 0444}, {"-R", "0x2\0"s, 0644}, {"+RA", "0x23\0"s, 0444}};
    for (const auto& s : steps) {
        auto r = run_unprivileged(setmark_bin(), {"mine.txt", s.text}, dir.path());
        EXPECT_EQ(r.err, "Attributes of file mine.txt successfully changed\r\n\r\n") << s.text;
        EXPECT_EQ(stored_value(dir / "mine.txt"), s.stored) << s.text;
        EXPECT_EQ(file_mode(dir / "mine.txt"), s.mode) << s.text;
    }
}

}  // namespace

namespace {

using namespace testsupport;
using namespace std::string_literals;

// setmark --list over a table of files: every kind of word, listed byte for
// byte, and nothing changed.
class setmark_list : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = "C:" + [this] {
        std::string p = dir.path();
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }();

    struct file {
        const char* name;
        unsigned mode;
        std::string stored;  // empty: none
        const char* columns;
    };
    const std::vector<file> files = {
        {"PLAIN.TXT", 0644, "", "     "},
        {"RDONLY.TXT", 0444, "", "   R "},
        {".dotted.txt", 0644, "", "  H  "},
        {"HIDDEN.TXT", 0644, "0x2", "  H  "},
        {"SYSTEM.TXT", 0644, "0x4\0"s, " S   "},
        {"ARCHIVE.TXT", 0644, "0x20", "A    "},
        {"SAMBA.TXT", 0644, samba_value("v5-readonly-system.hex"), " S R "},
        {"FOREIGN.TXT", 0444, "not ours", "   R?"},
        {"SEVERAL.TXT", 0644, "0x27", "ASHR "},
    };

    void SetUp() override {
        for (const auto& f : files) {
            write_file(dir / f.name, f.name);
            chmod((dir / f.name).c_str(), f.mode);
            if (!f.stored.empty()) store_value(dir / f.name, f.stored);
        }
        make_dir(dir / "Sub");
        write_file(dir / "Sub/IN.TXT", "x");
    }
    // The four letters, "?" or a blank, a blank, the path.
    std::string line(const char* columns, const std::string& path) { return std::string(columns) + " " + path + "\r\n"; }
    run_result list(const std::vector<std::string>& patterns) {
        std::vector<std::string> args{"--list"};
        args.insert(args.end(), patterns.begin(), patterns.end());
        return run(setmark_bin(), args, dir.path());
    }
};

TEST_F(setmark_list, shows_every_word_the_attribute_service_reads) {
    auto r = list({"*.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<const file*> sorted;
    for (const auto& f : files) sorted.push_back(&f);
    std::sort(sorted.begin(), sorted.end(), [](const file* a, const file* b) { return std::strcmp(a->name, b->name) < 0; });
    std::string want;
    for (const file* f : sorted) want += line(f->columns, dos + "\\" + f->name);
    EXPECT_EQ(r.out, want);
    // No pattern: *.* in the current directory, the same files; -l as well.
    EXPECT_EQ(run(setmark_bin(), {"-l"}, dir.path()).out, want);
}

TEST_F(setmark_list, patterns_with_folders_in_the_order_given_and_one_that_matches_nothing) {
    auto r = list({"sub/*.txt", "*.NONE", "S*.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, line("     ", dos + "\\Sub\\IN.TXT") + line(" S R ", dos + "\\SAMBA.TXT") +
                         line("ASHR ", dos + "\\SEVERAL.TXT") + line(" S   ", dos + "\\SYSTEM.TXT"));
    EXPECT_EQ(r.err, "setmark: No matching files found: *.NONE\n");
    r = list({"C:" + dir.path() + "\\SUB\\*.*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, line("     ", dos + "\\Sub\\IN.TXT"));
}

TEST_F(setmark_list, a_file_whose_attributes_cannot_be_read_is_reported) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    chmod(dir.path().c_str(), 0755);
    chmod((dir / "PLAIN.TXT").c_str(), 0600);  // root's: its stored value is not the user's to read
    auto r = run_unprivileged(setmark_bin(), {"--list", "P*.TXT", "R*.TXT"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setmark: Error reading attributes of file " + dos + "\\PLAIN.TXT\n");
    EXPECT_EQ(r.out, line("   R ", dos + "\\RDONLY.TXT"));
}

TEST_F(setmark_list, changes_nothing) {
    struct before {
        struct stat st;
        std::string value;
    };
    std::vector<before> was;
    for (const auto& f : files) {
        before b;
        ASSERT_EQ(stat((dir / f.name).c_str(), &b.st), 0);
        b.value = stored_value(dir / f.name);
        was.push_back(b);
    }
    ASSERT_EQ(list({"*.*", "*.TXT"}).status, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st;
        ASSERT_EQ(stat((dir / files[i].name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode, was[i].st.st_mode) << files[i].name;
        EXPECT_EQ(st.st_ctim.tv_sec, was[i].st.st_ctim.tv_sec) << files[i].name;
        EXPECT_EQ(st.st_ctim.tv_nsec, was[i].st.st_ctim.tv_nsec) << files[i].name;
        EXPECT_EQ(stored_value(dir / files[i].name), was[i].value) << files[i].name;
    }
}

}  // namespace

namespace {

using namespace testsupport;
using namespace std::string_literals;

// Command lines as the shell expands them, in a folder whose names look
// like attribute text and options: each name is a pattern, every pattern
// is worked on, and only what the user typed is attribute text or an
// option. Each row: the command line given to /bin/sh, what ends up with
// which stored value, what is printed, the status.
class shell_lines : public ::testing::Test {
protected:
    temp_dir dir;
    const std::vector<std::string> names = {"+", "+HS.TXT", "-", "--list", "-L", "-R.TXT", "A.TXT"};

    void SetUp() override {
        for (const auto& n : names) {
            write_file(dir / n, n);
            chmod((dir / n).c_str(), 0644);
        }
    }
    run_result sh(const std::string& line) {
        return run("/bin/sh", {"-c", "exec '" + setmark_bin() + "' " + line}, dir.path());
    }
    std::string values() {
        std::string out;
        for (const auto& n : names) {
            std::string v = stored_value(dir / n);
            if (!v.empty() && v.back() == '\0') v.pop_back();
            out += n + "=" + v + " ";
        }
        return out;
    }
    std::string all_changed() {
        std::string out;
        for (const auto& n : names) out += changed(n);
        return out;
    }
    std::string all_failed() {
        std::string out;
        for (const auto& n : names) out += failed(n);
        return out;
    }
};

TEST_F(shell_lines, every_name_the_shell_gives_is_a_file_and_nothing_else) {
    const std::string none = "+=<none> +HS.TXT=<none> -=<none> --list=<none> -L=<none> -R.TXT=<none> A.TXT=<none> ";
    const std::string unknown = "setmark: unrecognized option '%s'\r\nTry 'setmark --help' for more information.\r\n";
    auto option_error = [&](const std::string& option) {
        std::string text = unknown;
        return text.replace(text.find("%s"), 2, option);
    };
    struct row {
        std::string line;
        std::string values;  // the first four bytes of each stored value
        std::string err;
        int status;
    } rows[] = {
        // Every file the shell names, in its order; +R alone is the text.
        {"* +R", "+=0x1 +HS.TXT=0x1 -=0x1 --list=0x1 -L=0x1 -R.TXT=0x1 A.TXT=0x1 ", all_changed(), 0},
        {"*.TXT +A", "+=<none> +HS.TXT=0x20 -=<none> --list=<none> -L=<none> -R.TXT=0x20 A.TXT=0x20 ",
         changed("+HS.TXT") + changed("-R.TXT") + changed("A.TXT"), 0},
        // "--" first: * and +H are patterns, no attribute text is left, so
        // every match fails, and +H matches nothing.
        {"-- * +H", none, all_failed() + "\aNo matching files found:  +H\r\n\r\n", 1},
        // A mistyped option changes nothing.
        {"--hidden A.TXT", none, option_error("--hidden"), 2},
        {"--show-all *", none, option_error("--show-all"), 2},
        {"-x A.TXT", none, option_error("-x"), 2},
        // -L is a file here, so it is a pattern; --list too.
        {"-L --list +S", "+=<none> +HS.TXT=<none> -=<none> --list=0x4 -L=0x4 -R.TXT=<none> A.TXT=<none> ",
         changed("-L") + changed("--list"), 0},
        // After --, every argument is a pattern.
        {"+A -- -R.TXT +HS.TXT", "+=<none> +HS.TXT=0x20 -=<none> --list=<none> -L=<none> -R.TXT=0x20 A.TXT=<none> ",
         changed("-R.TXT") + changed("+HS.TXT"), 0},
        // The lone signs are files here too.
        {"+ - +A", "+=0x20 +HS.TXT=<none> -=0x20 --list=<none> -L=<none> -R.TXT=<none> A.TXT=<none> ", changed("+") + changed("-"),
         0},
        // A pattern that matches nothing is said so, and the others go on.
        {"NONE.TXT A.TXT +A", "+=<none> +HS.TXT=<none> -=<none> --list=<none> -L=<none> -R.TXT=<none> A.TXT=0x20 ",
         "\aNo matching files found:  NONE.TXT\r\n\r\n" + changed("A.TXT"), 1},
    };
    for (const auto& r : rows) {
        for (const auto& n : names) {
            removexattr((dir / n).c_str(), "user.DOSATTRIB");
            chmod((dir / n).c_str(), 0644);
        }
        auto got = sh(r.line);
        EXPECT_EQ(values(), r.values) << r.line;
        EXPECT_EQ(got.err, r.err) << r.line;
        EXPECT_EQ(got.status, r.status) << r.line;
        EXPECT_EQ(got.out, "") << r.line;
    }
}

TEST_F(shell_lines, options_help_and_the_listing) {
    // -l lists every file once, whatever the names; --list is a file here.
    auto r = sh("-l * A.TXT");
    EXPECT_EQ(r.status, 0);
    std::string dos = "C:" + dir.path();
    for (char& c : dos)
        if (c == '/') c = '\\';
    std::string listed;
    for (const auto& n : names) listed += "      " + dos + "\\" + n + "\r\n";
    EXPECT_EQ(r.out, listed);
    // Help and version anywhere; -h alone is help, after a pattern it clears hidden.
    EXPECT_NE(sh("-h").out.find("Usage: setmark"), std::string::npos);
    EXPECT_NE(sh("A.TXT --help").out.find("Usage: setmark"), std::string::npos);
    EXPECT_NE(sh("--version").out.find("setmark "), std::string::npos);
    // /? on its own is the help too; beside other arguments it is a pattern.
    r = sh("'/?'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: setmark"), std::string::npos);
    EXPECT_EQ(r.err, "");
    r = sh("A.TXT '/?' +A");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed("A.TXT") + "\aNo matching files found:  /?\r\n\r\n");
    store_value(dir / "A.TXT", "0x2");
    r = sh("A.TXT -h");
    EXPECT_EQ(r.err, changed("A.TXT"));
    EXPECT_EQ(stored_value(dir / "A.TXT"), "0x0\0"s);
    // The help says how a name that looks like attribute text is treated.
    EXPECT_NE(sh("--help").out.find("-R.TXT"), std::string::npos);
}

}  // namespace
