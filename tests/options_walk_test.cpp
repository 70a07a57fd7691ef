// keylist's options as the GNU tools read them, --all, and --recursive in
// both programs: the built programs run in temporary folders, standard
// output and standard error compared byte for byte, with the exit status.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace testsupport;

const std::string TRY = "Try 'keylist --help' for more information.\n";

class keylist_options : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = dos_upper(dir.path());

    void SetUp() override {
        for (const char* f : {"CUST.NTX", "NAMES.NTX"}) copy_index(f, dir / f);
        // Names the shell may hand over that look like options.
        copy_index("CUST.NDX", dir / "-x.ndx");
    }
    run_result keylist_run(const std::vector<std::string>& args) { return run(keylist_bin(), args, dir.path()); }
};

TEST_F(keylist_options, a_table_of_command_lines) {
    const std::string plain = entry(dos, "CUST.NTX", "CUSTNO");
    const std::string both = plain + entry(dos, "NAMES.NTX", "LASTNAME+FIRSTNAME");
    const std::string long_form = keylist_run({"--long", "CUST.NTX"}).out;
    ASSERT_NE(long_form, plain);
    ASSERT_EQ(long_form.rfind(dos + "\\CUST.NTX:\r\n\tCUSTNO\r\n", 0), 0u) << long_form;
    const std::string help = keylist_run({"--help"}).out;
    ASSERT_EQ(help.rfind("Usage: keylist [options] [pattern ...] [/P]\r\n", 0), 0u) << help;

    const auto check = keylist_run({"--check", "--table", "NONE.DBF", "CUST.NTX"});
    ASSERT_NE(check.out.find("CUSTNO"), std::string::npos) << check.out;

    struct row {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const row rows[] = {
        // Options anywhere, in any order, combined.
        {{"CUST.NTX", "--long"}, 0, long_form, ""},
        {{"-l", "CUST.NTX"}, 0, long_form, ""},
        {{"CUST.NTX", "-l", "--keys"}, 0, keylist_run({"--keys", "--long", "CUST.NTX"}).out, ""},
        {{"-lr", "CUST.NTX"}, 0, long_form, ""},
        {{"CUST.NTX", "-r", "-a", "-l"}, 0, long_form, ""},
        {{"CUST.NTX", "--table=NONE.DBF", "--check"}, check.status, check.out, check.err},
        {{"--table", "NONE.DBF", "CUST.NTX", "--check"}, check.status, check.out, check.err},
        // The DOS form as it was: the last argument /P pauses, one before
        // it is a pattern; patterns from the last to the first.
        {{"NAMES.NTX", "CUST.NTX", "/P"}, 0, both, ""},
        {{"CUST.NTX", "/P", "--long"}, 0, long_form, ""},
        {{"/P", "CUST.NTX"}, 1, plain + "\aNo matching files found:  C:\\P\r\n\r\n", ""},
        // A name that exists is a pattern, whatever its first character;
        // after -- everything is. (Nothing matched ends with status 1.)
        {{"-x.ndx"}, 0, entry(dos, "-x.ndx", "CUSTNO"), ""},
        {{"--", "--keys"}, 1, "\aNo matching files found:  " + dos + "\\--KEYS\r\n\r\n", ""},
        {{"--", "-y.ndx"}, 1, "\aNo matching files found:  " + dos + "\\-Y.NDX\r\n\r\n", ""},
        {{"--", "/?"}, 1, "\aNo matching files found:  C:\\?\r\n\r\n", ""},
        // Errors: nothing listed, status 2.
        {{"--json", "--long"}, 2, "", "keylist: --json and --long exclude each other\n" + TRY},
        {{"CUST.NTX", "-l", "--json"}, 2, "", "keylist: --json and --long exclude each other\n" + TRY},
        {{"--bogus"}, 2, "", "keylist: unrecognized option '--bogus'\n" + TRY},
        {{"CUST.NTX", "--bogus=1"}, 2, "", "keylist: unrecognized option '--bogus'\n" + TRY},
        {{"--long=yes", "CUST.NTX"}, 2, "", "keylist: option '--long' doesn't allow an argument\n" + TRY},
        {{"-y.ndx"}, 2, "", "keylist: invalid option -- 'y'\n" + TRY},
        {{"CUST.NTX", "--check", "--table"}, 2, "", "keylist: option '--table' requires an argument\n" + TRY},
        {{"-lz", "CUST.NTX"}, 2, "", "keylist: invalid option -- 'z'\n" + TRY},
        // The help, however asked for.
        {{"-h"}, 0, help, ""},
        {{"/?"}, 0, help, ""},
        {{"CUST.NTX", "/?"}, 0, help, ""},
        {{"--json", "-h", "--long"}, 0, help, ""},
    };
    for (const auto& [args, status, out, err] : rows) {
        std::string line;
        for (const auto& a : args) line += " " + a;
        auto r = keylist_run(args);
        EXPECT_EQ(r.status, status) << line;
        EXPECT_EQ(r.out, out) << line;
        EXPECT_EQ(r.err, err) << line;
    }
}

TEST_F(keylist_options, a_file_named_as_an_option_is_a_pattern) {
    copy_index("CUST.NDX", dir / "--long");
    const std::string file = entry(dos, "--long", "CUSTNO");
    EXPECT_EQ(keylist_run({"--long"}).out, file);
    EXPECT_EQ(keylist_run({"--", "--long"}).out, file);
    EXPECT_EQ(keylist_run({"--long", "--long"}).out, file + file);
    // -l is still the option.
    auto r = keylist_run({"-l", "--long"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, keylist_run({"--long", "-l"}).out);
    EXPECT_NE(r.out, file);
    EXPECT_EQ(r.out.rfind(file.substr(0, file.size() - 2), 0), 0u) << r.out;
}

TEST_F(keylist_options, json_takes_its_options_anywhere_too) {
    auto r = keylist_run({"CUST.NTX", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{\"path\":\"" + dir.path() + "/CUST.NTX\",", 0), 0u) << r.out;
    EXPECT_EQ(r.out, keylist_run({"--json", "CUST.NTX"}).out);
}

// --all: hidden and system index files too (the search mask with hidden
// and system set), also one named exactly.
TEST_F(keylist_options, all_lists_hidden_and_system_index_files) {
    copy_index("CUST.NDX", dir / ".dot.ndx");
    copy_index("CUST.NDX", dir / "hid.ndx");
    copy_index("CUST.NDX", dir / "sys.ndx");
    store_value(dir / "hid.ndx", "0x2");
    store_value(dir / "sys.ndx", "0x4");
    std::string ordinary = entry(dos, "-x.ndx", "CUSTNO");
    EXPECT_EQ(keylist_run({"*.ndx"}).out, ordinary);
    EXPECT_EQ(keylist_run({"-a", "*.ndx"}).out, ordinary + entry(dos, ".dot.ndx", "CUSTNO") +
                                                   entry(dos, "hid.ndx", "CUSTNO") + entry(dos, "sys.ndx", "CUSTNO"));
    EXPECT_EQ(keylist_run({"sys.ndx"}).out, "\aNo matching files found:  " + dos + "\\SYS.NDX\r\n\r\n");
    EXPECT_EQ(keylist_run({"sys.ndx", "--all", ".dot.ndx"}).out,
              entry(dos, ".dot.ndx", "CUSTNO") + entry(dos, "sys.ndx", "CUSTNO"));
}

// A tree: folders in the search's order (case blind), each folder's
// entries before its subfolders', links to folders never entered (one to
// a folder, one back up: a loop), hidden folders (by a dot name and by the
// stored value) only with --all, and a folder the user may not read said
// so by cause, the rest listed.
class walk_tree : public ::testing::Test {
protected:
    temp_dir dir;
    std::string top = dir / "top";
    std::string dos = dos_upper(top);
    bool as_root = geteuid() == 0;

    void put(const std::string& path) {
        copy_index("CUST.NTX", top + "/" + path);
        chmod((top + "/" + path).c_str(), 0644);
    }
    void folder(const std::string& path) {
        make_dir(top + "/" + path);
        chmod((top + "/" + path).c_str(), 0755);
    }
    void SetUp() override {
        chmod(dir.path().c_str(), 0755);
        folder("");
        for (const char* f : {"b", "C", "C/deep", ".hidden", "marked", "closed", "empty"}) folder(f);
        for (const char* f : {"A.NTX", "b/B.NTX", "C/Y.NTX", "C/deep/X.NTX", ".hidden/H.NTX", "marked/M.NTX",
                              "closed/IN.NTX"})
            put(f);
        ASSERT_EQ(symlink("C", (top + "/link").c_str()), 0);
        ASSERT_EQ(symlink("..", (top + "/C/loop").c_str()), 0);
        ASSERT_EQ(setxattr((top + "/marked").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
        // Root reads every folder: it runs the programs as an ordinary user.
        chmod((top + "/closed").c_str(), as_root ? 0700 : 0);
    }
    void TearDown() override { chmod((top + "/closed").c_str(), 0700); }
    run_result keylist_run(const std::vector<std::string>& args, const std::string& cwd) {
        return as_root ? run_unprivileged(keylist_bin(), args, cwd) : run(keylist_bin(), args, cwd);
    }
    std::string closed() { return "\aCannot read folder " + cat("C:", top, "/closed") + ": Permission denied\r\n\r\n"; }
    std::string closed_text() {
        std::string t = closed();
        for (auto& ch : t)
            if (ch == '/') ch = '\\';
        return t;
    }
    std::string in(const std::string& sub, const std::string& name) {
        return entry(sub.empty() ? dos : dos + "\\" + sub, name, "CUSTNO");
    }
};

TEST_F(walk_tree, keylist_lists_every_folder_below_in_order) {
    if (as_root && !can_run_unprivileged()) GTEST_SKIP() << "needs setpriv to run as an ordinary user";
    std::string c_text = closed();
    for (auto& ch : c_text)
        if (ch == '/') ch = '\\';
    auto r = keylist_run({"-r", "*.NTX"}, top);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, in("", "A.NTX") + in("B", "B.NTX") + in("C", "Y.NTX") + in("C\\DEEP", "X.NTX") + c_text);

    r = keylist_run({"--recursive", "--all", "*.NTX"}, top);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, in("", "A.NTX") + in(".HIDDEN", "H.NTX") + in("B", "B.NTX") + in("C", "Y.NTX") +
                         in("C\\DEEP", "X.NTX") + c_text + in("MARKED", "M.NTX"));

    // From a folder part, and a name without wildcards in every folder.
    r = keylist_run({"top\\C\\*.NTX", "-r"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, entry("C:TOP\\C", "Y.NTX", "CUSTNO") + entry("C:TOP\\C\\DEEP", "X.NTX", "CUSTNO"));
    r = keylist_run({"-r", "X.NTX"}, top);
    EXPECT_EQ(r.out, in("C\\DEEP", "X.NTX") + c_text);

    // Nothing anywhere: one message, for the pattern's folder, status 1.
    r = keylist_run({"-r", "empty\\*.CDX"}, top);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\aNo matching files found:  C:EMPTY\\*.CDX\r\n\r\n");

    // JSON: the messages on standard error as plain lines, every entry on
    // standard output.
    r = keylist_run({"-r", "--json", "*.NTX"}, top);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keylist: " + c_text.substr(1, c_text.size() - 5) + "\n");
    std::string json_dos;
    for (char ch : dos + "\\C\\DEEP\\X.NTX") json_dos += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_NE(r.out.find("\"path\":\"" + top + "/C/deep/X.NTX\",\"dos\":\"" + json_dos + "\""), std::string::npos)
        << r.out;

    // Without -r the DOS form is as it was.
    r = keylist_run({"*.NTX"}, top);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, in("", "A.NTX"));
}

TEST_F(walk_tree, setmark_changes_every_folder_below_hidden_ones_too) {
    if (as_root) chmod((top + "/closed").c_str(), 0);  // the change is made as root, which reads it
    auto r = run(setmark_bin(), {"--recursive", "*.NTX", "+R"}, top);
    // setmark's search finds hidden files and folders (mask 23h).
    std::string expected = changed("A.NTX") + changed(".hidden\\H.NTX") + changed("b\\B.NTX") + changed("C\\Y.NTX") +
                           changed("C\\deep\\X.NTX");
    if (as_root) {
        expected += changed("closed\\IN.NTX");
    } else {
        std::string c_text = closed();
        for (auto& ch : c_text)
            if (ch == '/') ch = '\\';
        expected += c_text;
    }
    expected += changed("marked\\M.NTX");
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, as_root ? 0 : 1);
    for (const char* f : {"A.NTX", "b/B.NTX", "C/deep/X.NTX", ".hidden/H.NTX", "marked/M.NTX"})
        EXPECT_EQ(file_mode(top + "/" + f) & 0222, 0u) << f;

    // --recursive anywhere before --, as setmark's other options; nothing
    // matched anywhere is said once, status 1.
    r = run(setmark_bin(), {"b\\*.NTX", "-R", "--recursive"}, top);
    EXPECT_EQ(r.err, changed("B.NTX"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(file_mode(top + "/b/B.NTX") & 0200, 0u);
    r = run(setmark_bin(), {"--recursive", "*.CDX", "+A"}, top);
    EXPECT_EQ(r.err, as_root ? "\aNo matching files found:  *.CDX\r\n\r\n" : closed_text() + "");
    EXPECT_EQ(r.status, 1);

    // -r stays attribute text: read-only cleared, in the pattern's folder only.
    r = run(setmark_bin(), {"-r", "A.NTX"}, top);
    EXPECT_EQ(r.err, changed("A.NTX"));
    EXPECT_NE(file_mode(top + "/A.NTX") & 0200, 0u);
    EXPECT_EQ(file_mode(top + "/C/Y.NTX") & 0222, 0u);
}

// setmark --list --recursive shows what setmark --recursive would change:
// the same files, in the same order, each folder before its subfolders.
TEST_F(walk_tree, setmark_lists_every_folder_below) {
    if (as_root) chmod((top + "/closed").c_str(), 0);
    std::string host = "C:" + top;
    for (auto& ch : host)
        if (ch == '/') ch = '\\';
    auto line = [&](const char* columns, const std::string& below) { return std::string(columns) + " " + host + "\\" + below + "\r\n"; };
    chmod((top + "/C/Y.NTX").c_str(), 0444);
    auto r = run(setmark_bin(), {"--list", "--recursive", "*.NTX"}, top);
    EXPECT_EQ(r.out, line("     ", "A.NTX") + line("     ", ".hidden\\H.NTX") + line("     ", "b\\B.NTX") +
                         line("   R ", "C\\Y.NTX") + line("     ", "C\\deep\\X.NTX") +
                         (as_root ? line("     ", "closed\\IN.NTX") : std::string()) + line("     ", "marked\\M.NTX"));
    EXPECT_EQ(r.err, as_root ? "" : "setmark: Cannot read folder " + host + "\\closed: Permission denied\n");
    EXPECT_EQ(r.status, as_root ? 0 : 1);

    // From a folder part; nothing anywhere is said once, status 1; without
    // --recursive only the pattern's folder.
    r = run(setmark_bin(), {"-l", "--recursive", "C\\*.NTX"}, top);
    EXPECT_EQ(r.out, line("   R ", "C\\Y.NTX") + line("     ", "C\\deep\\X.NTX"));
    r = run(setmark_bin(), {"--recursive", "--list", "*.CDX"}, top);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No matching files found: *.CDX"), std::string::npos) << r.err;
    r = run(setmark_bin(), {"--list", "*.NTX"}, top);
    EXPECT_EQ(r.out, line("     ", "A.NTX"));
}

// A folder mounted below itself is a loop no link rule sees: it is not
// entered again, and said so.
TEST_F(walk_tree, a_mount_that_loops_is_not_walked_again) {
    if (!as_root) GTEST_SKIP() << "mounting needs root";
    folder("C/again");
    auto probe = run("unshare", {"--mount", "--propagation", "private", "true"}, top);
    if (probe.status != 0) GTEST_SKIP() << "unshare --mount is not allowed here: " << probe.err;
    chmod((top + "/closed").c_str(), 0755);
    auto r = run("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                             "mount --bind \"$1\" C/again && \"$2\" -r 'C\\*.NTX'", "sh", top, keylist_bin()},
                 top);
    // The walk starts at C: below the mount, C is met again.
    std::string loop = "\aCannot read folder " + cat("C:", top, "/C/again/C") + ": Too many levels of symbolic links\r\n\r\n";
    for (auto& ch : loop)
        if (ch == '/') ch = '\\';
    auto at = [](const std::string& sub, const std::string& name) { return entry("C:" + sub, name, "CUSTNO"); };
    EXPECT_EQ(r.out, at("C", "Y.NTX") + at("C\\AGAIN", "A.NTX") + at("C\\AGAIN\\B", "B.NTX") + loop +
                         at("C\\AGAIN\\CLOSED", "IN.NTX") + at("C\\DEEP", "X.NTX"))
        << r.err;
}

// One folder is held open per level, never one per folder met: a wide
// tree is walked with few descriptors, each folder's entries in order.
TEST(walk_wide_tree, holds_one_folder_per_level) {
    temp_dir dir;
    std::string want;
    std::string dos = dos_upper(dir.path());
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d", i);
        make_dir(dir / name);
        copy_index("CUST.NTX", cat(dir.path(), "/", name, "/IN.NTX"));
        want += entry(cat(dos, "\\", name), "IN.NTX", "CUSTNO");
    }
    std::string deep = dir / "F299";
    for (int i = 0; i < 6; ++i) {
        deep += "/d";
        make_dir(deep);
    }
    copy_index("CUST.NTX", deep + "/IN.NTX");
    want += entry(cat(dos, "\\F299\\D\\D\\D\\D\\D\\D"), "IN.NTX", "CUSTNO");
    auto r = run("sh", {"-c", "ulimit -n 32 && exec \"$0\" -r '*.NTX'", keylist_bin()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
}

}  // namespace
