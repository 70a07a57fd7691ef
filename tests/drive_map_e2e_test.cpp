// Both programs on drives from a drive map, as a user sets one up: a
// folder of symbolic links named by DOSDRIVES.
#include "support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

class drive_map : public ::testing::Test {
protected:
    temp_dir c_root, d_root, map;
    env_list env{{"DOSDRIVES", map.path()}};

    void SetUp() override {
        make_dir(c_root / "WORK");
        make_dir(c_root / "OTHER");
        make_dir(d_root / "DATA");
        make_dir(d_root / "DOCS");
        copy_index("CUST.NTX", c_root / "WORK/W.NTX");
        copy_index("NAMES.NTX", c_root / "OTHER/O.NTX");
        copy_index("lower.ntx", d_root / "R.NTX");
        copy_index("AMT.NTX", d_root / "DATA/X.NTX");
        for (const char* f : {"DOCS/a.txt", "DOCS/b.txt", "a.txt"}) write_file(d_root / f, f);
        ASSERT_EQ(symlink(c_root.path().c_str(), (map / "c:").c_str()), 0);
        ASSERT_EQ(symlink(d_root.path().c_str(), (map / "D:").c_str()), 0);
    }
    run_result keylist_in(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = {}) {
        return run(keylist_bin(), args, cwd, input, env);
    }
};

TEST_F(drive_map, patterns_on_two_drives_each_put_back_afterwards) {
    // From C:\WORK. Patterns run from the last: D:'s DATA is entered and
    // left, so "D:*.NTX" lists D:'s root; C:'s WORK stays current while D:
    // is worked on, and "C:\OTHER" is left again for "*.NTX".
    auto r = keylist_in(c_root / "WORK", {"*.NTX", "C:\\OTHER\\*.NTX", "D:*.NTX", "D:\\DATA\\*.NTX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, entry("D:\\DATA", "X.NTX", "STR(AMOUNT,10,2)") + entry("\\", "R.NTX", "UPPER(CITY)+LASTNAME") +
                         entry("C:\\OTHER", "O.NTX", "LASTNAME+FIRSTNAME") + entry("C:\\WORK", "W.NTX", "CUSTNO"));
    // From D:\DATA: C:'s current directory is its root, D:'s is DATA.
    r = keylist_in(d_root / "DATA", {"C:*.NTX", "*.NTX", "C:WORK\\*.NTX", "d:\\*.NTX"});
    EXPECT_EQ(r.out, entry("D:", "R.NTX", "UPPER(CITY)+LASTNAME") + entry("C:WORK", "W.NTX", "CUSTNO") +
                         entry("D:\\DATA", "X.NTX", "STR(AMOUNT,10,2)") +
                         "\aNo matching files found:  \\\\C:*.NTX\r\n\r\n");
}

TEST_F(drive_map, a_letter_with_no_folder_is_no_drive) {
    ASSERT_EQ(symlink((c_root / "gone").c_str(), (map / "e:").c_str()), 0);
    ASSERT_EQ(symlink((c_root / "WORK/W.NTX").c_str(), (map / "f:").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (map / "com1").c_str()), 0);
    auto r = keylist_in(c_root / "WORK", {"E:*.NTX", "F:\\*.NTX", "G:*.NTX", "*.NTX"});
    EXPECT_EQ(r.out, entry("C:\\WORK", "W.NTX", "CUSTNO") + "\aInvalid drive specification:  G\r\n\r\n" +
                         "\aInvalid drive specification:  F\r\n\r\n" + "\aInvalid drive specification:  E\r\n\r\n");
}

TEST_F(drive_map, setmark_changes_the_files_of_a_mapped_drive) {
    auto r = run(setmark_bin(), {"D:\\DOCS\\*.TXT", "+H"}, c_root / "WORK", {}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("a.txt") + changed("b.txt"));
    EXPECT_EQ(stored_value(d_root / "DOCS/a.txt"), "0x2\0"s);
    EXPECT_EQ(stored_value(d_root / "a.txt"), "<none>");
    r = run(setmark_bin(), {"d:a.txt", "+A"}, d_root / "DOCS", {}, env);
    EXPECT_EQ(r.err, changed("a.txt"));
    EXPECT_EQ(stored_value(d_root / "DOCS/a.txt"), "0x22\0"s);
}

TEST_F(drive_map, a_working_directory_on_no_drive_ends_both_programs) {
    temp_dir elsewhere;
    std::string line = ": the working directory " + elsewhere.path() + " is on no drive of the drive map " +
                       map.path() + "\r\n";
    auto r = keylist_in(elsewhere.path(), {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keylist" + line);
    r = run(setmark_bin(), {}, elsewhere.path(), "x\n", env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "setmark" + line);
}

TEST_F(drive_map, a_working_directory_that_cannot_be_opened_ends_both_programs) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    // Entered as root, then run as a user who may not search it.
    temp_dir outer;
    chmod(outer.path().c_str(), 0711);
    make_dir(outer / "closed");
    chmod((outer / "closed").c_str(), 0);
    auto r = run_unprivileged(keylist_bin(), {}, outer / "closed");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keylist: the working directory cannot be opened\r\n");
    r = run_unprivileged(setmark_bin(), {"*.*", "+A"}, outer / "closed");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "setmark: the working directory cannot be opened\r\n");
}

TEST_F(drive_map, the_map_folder_from_the_configuration_home) {
    temp_dir config;
    make_dir(config / "dosutils");
    ASSERT_EQ(symlink(map.path().c_str(), (config / "dosutils/drives").c_str()), 0);
    auto r = run(keylist_bin(), {"D:\\*.NTX"}, c_root / "WORK", {}, {{"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(r.out, entry("D:", "R.NTX", "UPPER(CITY)+LASTNAME"));
    // DOSDRIVES, when set, is the map, even one without drives.
    temp_dir empty;
    r = run(keylist_bin(), {"D:\\*.NTX"}, c_root / "WORK", {},
            {{"XDG_CONFIG_HOME", config.path()}, {"DOSDRIVES", empty.path()}});
    EXPECT_EQ(r.out, "\aInvalid drive specification:  D\r\n\r\n");
}

TEST_F(drive_map, without_a_map_c_is_the_host_root) {
    auto r = run(keylist_bin(), {"*.NTX"}, c_root / "WORK");
    EXPECT_EQ(r.out, entry(dos_upper(c_root / "WORK"), "W.NTX", "CUSTNO"));
    r = run(keylist_bin(), {"D:*.NTX"}, c_root / "WORK");
    EXPECT_EQ(r.out, "\aInvalid drive specification:  D\r\n\r\n");
}

// A map named but not there: one line on standard error, and the DOS
// dialogue as without a map (C: the host's root). Each case runs keylist
// and setmark (the latter through its prompts) with and without the map.
TEST(missing_drive_map, is_said_once_and_changes_nothing_else) {
    temp_dir root, config_file, config_link, config_none, loose;
    make_dir(root / "WORK");
    copy_index("CUST.NTX", root / "WORK/W.NTX");
    write_file(root / "WORK/f.txt", "x");
    write_file(loose / "file", "x");
    make_dir(config_file / "dosutils");
    write_file(config_file / "dosutils/drives", "x");
    make_dir(config_link / "dosutils");
    ASSERT_EQ(symlink((loose / "gone").c_str(), (config_link / "dosutils/drives").c_str()), 0);
    make_dir(config_none / "dosutils");

    const std::string tail = "; C: is the host's root\r\n";
    struct {
        env_list env;
        std::string said;  // after "keylist" or "setmark"
    } cases[] = {
        {{{"DOSDRIVES", loose / "gone"}}, ": DOSDRIVES names " + (loose / "gone") + ", which does not exist" + tail},
        {{{"DOSDRIVES", loose / "file"}}, ": DOSDRIVES names " + (loose / "file") + ", which is not a folder" + tail},
        {{{"XDG_CONFIG_HOME", config_link.path()}},
         ": the drive map " + (config_link / "dosutils/drives") + " does not exist" + tail},
        {{{"XDG_CONFIG_HOME", config_file.path()}},
         ": the drive map " + (config_file / "dosutils/drives") + " is not a folder" + tail},
        // No map at all is the usual case, and says nothing.
        {{{"XDG_CONFIG_HOME", config_none.path()}}, ""},
    };
    const std::string work = root / "WORK";
    auto plain_keylist = run(keylist_bin(), {"*.NTX", "NONE\\*.NTX"}, work);
    auto plain_setmark = run(setmark_bin(), {}, work, "f.txt\nA\n-\n");
    ASSERT_EQ(plain_keylist.out, "\aPath not found:  C:NONE\r\n\r\n" + entry(dos_upper(work), "W.NTX", "CUSTNO"));
    // The path not found makes the status 1, with a map or without.
    ASSERT_EQ(plain_keylist.status, 1);
    ASSERT_NE(plain_setmark.err.find("Please enter filename:"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env[0].first + "=" + c.env[0].second);
        auto r = run(keylist_bin(), {"*.NTX", "NONE\\*.NTX"}, work, {}, c.env);
        EXPECT_EQ(r.status, plain_keylist.status);
        EXPECT_EQ(r.out, plain_keylist.out);
        EXPECT_EQ(r.err, c.said.empty() ? "" : "keylist" + c.said);
        r = run(setmark_bin(), {}, work, "f.txt\nA\n-\n", c.env);
        EXPECT_EQ(r.status, plain_setmark.status);
        EXPECT_EQ(r.err, (c.said.empty() ? "" : "setmark" + c.said) + plain_setmark.err);
    }
}

TEST(missing_drive_map, a_map_the_user_cannot_read_is_said_with_the_reason) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    temp_dir root, map;
    chmod(root.path().c_str(), 0755);
    chmod(map.path().c_str(), 0);
    copy_index("CUST.NTX", root / "W.NTX");
    auto r = run_unprivileged(keylist_bin(), {"*.NTX"}, root.path(), {}, {{"DOSDRIVES", map.path()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, entry(dos_upper(root.path()), "W.NTX", "CUSTNO"));
    EXPECT_EQ(r.err, "keylist: DOSDRIVES names " + map.path() +
                         ", which cannot be read: Permission denied; C: is the host's root\r\n");
}

}  // namespace

namespace {

using namespace testsupport;
using namespace std::string_literals;

class drive_map_failures : public drive_map {};

TEST_F(drive_map_failures, a_drive_not_in_the_map_is_the_same_in_both_programs_with_status_1) {
    auto k = keylist_in(c_root / "WORK", {"E:*.NTX"});
    EXPECT_EQ(k.out, "\aInvalid drive specification:  E\r\n\r\n");
    EXPECT_EQ(k.status, 1);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"e:*.TXT", "+A"},
                                                 {"E:\\DOCS\\*.TXT", "+A"}, {"--list", "e:*.*"}}) {
        auto r = run(setmark_bin(), args, c_root / "WORK", {}, env);
        // The listing's messages are plain lines.
        EXPECT_EQ(r.err, args[0] == "--list" ? "setmark: Invalid drive specification: E\n"
                                             : "\aInvalid drive specification:  E\r\n\r\n")
            << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
    }
}

TEST_F(drive_map_failures, a_drive_inside_the_last_part_is_searched_as_dos_reads_it) {
    // From C:\WORK, sub\d:*.NTX: the folder before the drive must be there,
    // and the search is D:'s current directory, its root.
    make_dir(c_root / "WORK/sub");
    copy_index("NAMES.NTX", c_root / "WORK/sub/R.NTX");
    auto r = keylist_in(c_root / "WORK", {"sub\\d:*.NTX", ".\\Q:*.NTX", "nosuch\\d:*.NTX"});
    EXPECT_EQ(r.out, "\aPath not found:  C:NOSUCH\r\n\r\n\aInvalid drive specification:  Q\r\n\r\n" +
                         entry("D:\\", "R.NTX", "UPPER(CITY)+LASTNAME"));
    EXPECT_EQ(r.status, 1);
    r = keylist_in(c_root / "WORK", {"--json", "sub\\d:*.NTX"});
    EXPECT_NE(r.out.find("\"path\":\"" + d_root.path() + "/R.NTX\",\"dos\":\"D:\\\\\\\\R.NTX\""), std::string::npos)
        << r.out;
    // setmark searches there too, and --list names the file on that drive.
    auto s = run(setmark_bin(), {"sub\\d:*.txt", "+H"}, c_root / "WORK", {}, env);
    EXPECT_EQ(s.err, changed("a.txt"));
    EXPECT_EQ(stored_value(d_root / "a.txt"), "0x2\0"s);
    s = run(setmark_bin(), {"--list", "sub\\d:a.txt", "nosuch\\d:a.txt"}, c_root / "WORK", {}, env);
    EXPECT_EQ(s.out, "  H   D:\\a.txt\r\n");
    EXPECT_EQ(s.err, "setmark: No matching files found: nosuch\\d:a.txt\n");
}

TEST_F(drive_map_failures, dot_dot_cancels_the_name_before_it_in_both_programs) {
    // DOCS\nosuch\..\*.TXT is DOCS\*.TXT, as DOS makes it canonical; a file
    // of another spelling does not hide the folder on such a path.
    write_file(d_root / "docs", "a file named docs");
    auto k = keylist_in(d_root.path(), {"DATA\\nosuch\\..\\*.NTX", "nosuch\\..\\DATA\\*.NTX"});
    EXPECT_EQ(k.out, entry("D:NOSUCH\\..\\DATA", "X.NTX", "STR(AMOUNT,10,2)") +
                         entry("D:DATA\\NOSUCH\\..", "X.NTX", "STR(AMOUNT,10,2)"));
    EXPECT_EQ(k.status, 0);
    auto s = run(setmark_bin(), {"--list", "docs\\nosuch\\..\\*.TXT", "x\\..\\docs\\a.txt"}, d_root.path(), {}, env);
    EXPECT_EQ(s.out, "      D:\\DOCS\\a.txt\r\n      D:\\DOCS\\b.txt\r\n");
    EXPECT_EQ(s.status, 0);
}

}  // namespace
