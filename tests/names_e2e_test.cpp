// Both programs given names as Linux users type them: one argument per
// file as the shell expands a pattern, names of several spellings, DOS
// wildcards ending in a dot, UTF-8 names, a working directory reached
// through a link, and setmark --system.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

class names_e2e : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = dos_upper(dir.path());

    run_result keylist_run(const std::vector<std::string>& args, const env_list& env = {}) {
        return run(keylist_bin(), args, dir.path(), {}, env);
    }
    run_result setmark_run(const std::vector<std::string>& args) { return run(setmark_bin(), args, dir.path()); }
    std::string value(const std::string& name) { return stored_value(dir / name); }
    // A file of the folder as setmark --list names it: its DOS path as the host spells it.
    std::string host_dos(const std::string& name) {
        std::string path = "C:" + (dir / name);
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
};

TEST_F(names_e2e, keylist_lists_the_file_each_name_spells_once) {
    copy_index("CUST.NTX", dir / "CUST.NTX");
    copy_index("NAMES.NTX", dir / "cust.ntx");
    copy_index("AMT.NTX", dir / "Cust.Ntx");
    copy_index("lower.ntx", dir / "other.ntx");
    const std::string upper = entry(dos, "CUST.NTX", "CUSTNO"), lower = entry(dos, "cust.ntx", "LASTNAME+FIRSTNAME"),
                      mixed = entry(dos, "Cust.Ntx", "STR(AMOUNT,10,2)");
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"cust.ntx"}, lower},
        {{"CUST.NTX"}, upper},
        {{"Cust.Ntx"}, mixed},
        {{"cUST.ntx"}, upper},  // no exact spelling: the first in order, CUST.NTX
        {{"OTHER.NTX"}, entry(dos, "other.ntx", "UPPER(CITY)+LASTNAME")},
        // what the shell makes of *.ntx and *.NTX: each file once, last argument first
        {{"CUST.NTX", "Cust.Ntx", "cust.ntx", "other.ntx"},
         entry(dos, "other.ntx", "UPPER(CITY)+LASTNAME") + lower + mixed + upper},
        {{"none.ntx"}, "\aNo matching files found:  " + dos + "\\NONE.NTX\r\n\r\n"},
    };
    for (const auto& c : cases) {
        auto r = keylist_run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        // Nothing matching is a failure.
        EXPECT_EQ(r.status, c.args[0] == "none.ntx" ? 1 : 0) << c.args[0];
    }
}

TEST_F(names_e2e, setmark_changes_only_the_file_the_name_spells) {
    for (const char* f : {"REPORT.TXT", "Report.Txt", "report.txt"}) write_file(dir / f, f);
    struct {
        const char* name;
        const char* attrs;
        const char* changed_file;
    } cases[] = {
        {"report.txt", "+R", "report.txt"},
        {"Report.Txt", "+H", "Report.Txt"},
        {"REPORT.txt", "+S", "REPORT.TXT"},
    };
    for (const auto& c : cases) {
        auto r = setmark_run({c.name, c.attrs});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, changed(c.changed_file)) << c.name;
    }
    EXPECT_EQ(file_mode(dir / "report.txt") & 0222, 0u);
    EXPECT_EQ(value("report.txt"), "0x1\0"s);
    EXPECT_EQ(value("Report.Txt"), "0x2\0"s);
    EXPECT_EQ(value("REPORT.TXT"), "0x4\0"s);
}

TEST_F(names_e2e, a_name_is_looked_up_in_a_folder_the_user_may_not_read) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    chmod(dir.path().c_str(), 0711);
    make_dir(dir / "closed");
    copy_index("CUST.NTX", dir / "closed/CUST.NTX");
    chmod((dir / "closed/CUST.NTX").c_str(), 0644);
    chmod((dir / "closed").c_str(), 0711);
    // The exact spelling needs no read of the folder; any other does.
    auto r = run_unprivileged(keylist_bin(), {"closed/CUST.NTX"}, dir.path());
    EXPECT_EQ(r.out, entry("C:CLOSED", "CUST.NTX", "CUSTNO"));
    // A pattern with wildcards must read the folder, which the user may not.
    r = run_unprivileged(keylist_bin(), {"closed/*.NTX"}, dir.path());
    std::string folder = dir / "closed";
    for (char& c : folder)
        if (c == '/') c = '\\';
    EXPECT_EQ(r.out, "\aCannot read folder C:" + folder + ": Permission denied\r\n\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(names_e2e, a_file_never_hides_a_folder_of_another_spelling) {
    write_file(dir / "sub", "a file");
    make_dir(dir / "SUB");
    copy_index("CUST.NTX", dir / "SUB/X.NTX");
    auto r = keylist_run({"sub/*.NTX"});
    EXPECT_EQ(r.out, entry("C:SUB", "X.NTX", "CUSTNO"));
    r = keylist_run({"sub\\x.ntx"});
    EXPECT_EQ(r.out, entry("C:SUB", "X.NTX", "CUSTNO"));
    auto s = setmark_run({"sub/x.ntx", "+H"});
    EXPECT_EQ(s.err, changed("X.NTX"));
    EXPECT_EQ(value("SUB/X.NTX"), "0x2\0"s);
    EXPECT_EQ(value("sub"), "<none>");
}

TEST_F(names_e2e, a_pattern_ending_in_a_dot_finds_the_names_without_an_extension) {
    copy_index("CUST.NTX", dir / "NOEXT");
    copy_index("NAMES.NTX", dir / "noext.ntx");
    copy_index("AMT.NTX", dir / "Other");
    const std::string noext = entry(dos, "NOEXT", "CUSTNO"), other = entry(dos, "Other", "STR(AMOUNT,10,2)");
    struct {
        const char* pattern;
        std::string out;
    } cases[] = {
        {"NOEXT.", noext},
        {"noext.", noext},
        {"*.", noext + other},
        {"N*.", noext},
        {"NOEXT", noext},
    };
    for (const auto& c : cases) EXPECT_EQ(keylist_run({c.pattern}).out, c.out) << c.pattern;
    auto r = setmark_run({"*.", "+H"});
    EXPECT_EQ(r.err, changed("NOEXT") + changed("Other"));
    EXPECT_EQ(value("noext.ntx"), "<none>");
}

TEST_F(names_e2e, utf8_names_fold_and_take_one_question_mark_per_character) {
    copy_index("CUST.NTX", dir / "\xc3\xa9t\xc3\xa9.ntx");   // été.ntx
    copy_index("NAMES.NTX", dir / "\xe9t\xe9.ntx");          // été.ntx in Latin-1: no UTF-8
    copy_index("AMT.NTX", dir / "\xce\xb1\xce\xb2.ntx");     // αβ.ntx
    const std::string utf8 = entry(dos, "\xc3\xa9t\xc3\xa9.ntx", "CUSTNO"),
                      latin1 = entry(dos, "\xe9t\xe9.ntx", "LASTNAME+FIRSTNAME"),
                      greek = entry(dos, "\xce\xb1\xce\xb2.ntx", "STR(AMOUNT,10,2)");
    struct {
        const char* pattern;
        std::string out;
    } cases[] = {
        {"?t?.ntx", utf8 + latin1},                      // a letter, or a byte of a name that is no UTF-8
        {"??t??.ntx", "\aNo matching files found:  " + dos + "\\??T??.NTX\r\n\r\n"},
        {"\xc3\x89T\xc3\x89.NTX", utf8},                 // ÉTÉ.NTX
        {"\xc9T\xc9.NTX", "\aNo matching files found:  " + dos + "\\\xc9T\xc9.NTX\r\n\r\n"},
        {"\xce\x91\xce\x92.NTX", greek},                 // ΑΒ.NTX
        {"??.NTX", greek},
        {"*.NTX", utf8 + greek + latin1},                // é (E9h) before α (3B1h), by folded code point
    };
    for (const auto& c : cases) EXPECT_EQ(keylist_run({c.pattern}).out, c.out) << c.pattern;
    auto r = setmark_run({"\xc3\x89T\xc3\x89.TXT", "+H"});
    EXPECT_EQ(r.err, "\aNo matching files found:  \xc3\x89T\xc3\x89.TXT\r\n\r\n");
    EXPECT_EQ(r.status, 1);
    r = setmark_run({"\xc3\x89T\xc3\x89.NTX", "+H"});
    EXPECT_EQ(r.err, changed("\xc3\xa9t\xc3\xa9.ntx"));
}

TEST_F(names_e2e, a_folder_of_mixed_case_comes_in_case_blind_order) {
    for (const char* f : {"Omega.ntx", "beta.ntx", "Alpha.ntx"}) copy_index("CUST.NTX", dir / f);
    auto r = keylist_run({"*.ntx"});
    EXPECT_EQ(r.out, entry(dos, "Alpha.ntx", "CUSTNO") + entry(dos, "beta.ntx", "CUSTNO") +
                         entry(dos, "Omega.ntx", "CUSTNO"));
    auto s = setmark_run({"*.ntx", "+A"});
    EXPECT_EQ(s.err, changed("Alpha.ntx") + changed("beta.ntx") + changed("Omega.ntx"));
}

TEST_F(names_e2e, the_working_directory_comes_from_pwd_when_it_leads_there) {
    // A drive map whose C: is drive_c; drive_c/linked leads to a folder
    // outside it, in the same temporary folder.
    make_dir(dir / "map");
    make_dir(dir / "drive_c");
    make_dir(dir / "elsewhere/work");
    ASSERT_EQ(symlink((dir / "drive_c").c_str(), (dir / "map/c:").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere/work").c_str(), (dir / "drive_c/linked").c_str()), 0);
    copy_index("CUST.NTX", dir / "elsewhere/work/X.NTX");
    write_file(dir / "elsewhere/work/a.txt", "a");
    env_list env{{"DOSDRIVES", dir / "map"}, {"PWD", dir / "drive_c/linked"}};
    auto r = run(keylist_bin(), {"*.NTX"}, dir / "elsewhere/work", {}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, entry("C:\\LINKED", "X.NTX", "CUSTNO"));
    auto s = run(setmark_bin(), {"--list"}, dir / "elsewhere/work", {}, env);
    EXPECT_EQ(s.out, "      C:\\linked\\a.txt\r\n      C:\\linked\\X.NTX\r\n");
    // A $PWD that names another folder is ignored: the physical folder is
    // on no drive of the map.
    env = {{"DOSDRIVES", dir / "map"}, {"PWD", dir / "drive_c"}};
    r = run(keylist_bin(), {"*.NTX"}, dir / "elsewhere/work", {}, env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keylist: the working directory " + (dir / "elsewhere/work") +
                         " is on no drive of the drive map " + (dir / "map") + "\r\n");
}

TEST_F(names_e2e, setmark_system_finds_system_files_so_that_S_can_be_cleared) {
    write_file(dir / "boot.ini", "x");
    store_value(dir / "boot.ini", "0x24");
    write_file(dir / "plain.txt", "x");
    // Without --system a system file is out of reach, as under DOS: the
    // pattern matches nothing.
    auto r = setmark_run({"boot.ini", "-S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\aNo matching files found:  boot.ini\r\n\r\n");
    EXPECT_EQ(value("boot.ini"), "0x24");
    // --system lists nothing new and changes nothing, before or after --list.
    for (std::vector<std::string> args : {std::vector<std::string>{"--list", "--system", "*.*"},
                                          std::vector<std::string>{"--system", "--list", "*.*"}}) {
        r = setmark_run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "AS    " + host_dos("boot.ini") + "\r\n      " + host_dos("plain.txt") + "\r\n");
        EXPECT_EQ(value("boot.ini"), "0x24");
    }
    r = setmark_run({"--system", "*.*", "-S"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("boot.ini") + changed("plain.txt"));
    EXPECT_EQ(value("boot.ini"), "0x20\0"s);
    // Afterwards boot.ini is an ordinary file, found without --system.
    r = setmark_run({"boot.ini", "+S"});
    EXPECT_EQ(r.err, changed("boot.ini"));
    EXPECT_EQ(value("boot.ini"), "0x24\0"s);
    EXPECT_NE(run(setmark_bin(), {"--help"}, dir.path()).out.find("--system"), std::string::npos);
}

}  // namespace
