// The built keylist program, run in temporary folders; standard output is
// compared byte for byte.
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace testsupport;

const std::string PROMPT = "Please enter filename (return for *.NTX):  ";

class keylist : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = dos_upper(dir.path());

    void SetUp() override {
        for (const char* f : {"CUST.NTX", "NAMES.NTX", "lower.ntx", "CUST.NDX"}) copy_index(f, dir / f);
    }
    run_result keylist_run(const std::vector<std::string>& args, const std::string& input = {}) {
        return run(keylist_bin(), args, dir.path(), input);
    }
};

TEST_F(keylist, lists_each_match_with_its_key_upper_cased_in_crlf_text) {
    auto r = keylist_run({"*.NTX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, entry(dos, "CUST.NTX", "CUSTNO") + entry(dos, "lower.ntx", "UPPER(CITY)+LASTNAME") +
                         entry(dos, "NAMES.NTX", "LASTNAME+FIRSTNAME"));
}

TEST_F(keylist, an_empty_reply_or_closed_input_lists_star_ntx) {
    std::string listing = entry(dos, "CUST.NTX", "CUSTNO") + entry(dos, "lower.ntx", "UPPER(CITY)+LASTNAME") +
                          entry(dos, "NAMES.NTX", "LASTNAME+FIRSTNAME");
    EXPECT_EQ(keylist_run({}, "\r\n").out, PROMPT + listing);
    EXPECT_EQ(keylist_run({}, "").out, PROMPT + listing);
    EXPECT_EQ(keylist_run({}, "*.ndx\r\nignored\n").out, PROMPT + entry(dos, "CUST.NDX", "CUSTNO"));
    // Ctrl-Z ends the input, so what stands before it is the whole reply.
    EXPECT_EQ(keylist_run({}, "\x1a*.ndx\n").out, PROMPT + listing);
}

TEST_F(keylist, patterns_are_listed_from_the_last_back_to_the_first) {
    auto r = keylist_run({"*.NDX", "C*.NTX"});
    EXPECT_EQ(r.out, entry(dos, "CUST.NTX", "CUSTNO") + entry(dos, "CUST.NDX", "CUSTNO"));
}

TEST_F(keylist, the_three_error_messages) {
    auto r = keylist_run({"Q:*.NTX", "NOWHERE\\*.NTX", "*.DBF"});
    EXPECT_EQ(r.out, "\aNo matching files found:  " + dos + "\\*.DBF\r\n\r\n"
                     "\aPath not found:  C:NOWHERE\r\n\r\n"
                     "\aInvalid drive specification:  Q\r\n\r\n");
    // Each is a pattern that found nothing, in every form: status 1.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"Q:*.NTX"}, {"NOWHERE\\*.NTX"}, {"*.DBF"},
                                                 {"--long", "*.DBF"}, {"--json", "*.DBF"}, {"--json", "NONE.NTX"}}) {
        r = keylist_run(args);
        EXPECT_EQ(r.status, 1) << args.back();
        // Said in the DOS form, or as a plain line with --json.
        if (args[0] == "--json") EXPECT_NE(r.err.find("keylist: "), std::string::npos) << args.back();
        else EXPECT_NE(r.out.find('\a'), std::string::npos) << args.back();
    }
    EXPECT_EQ(keylist_run({"*.NTX"}).status, 0);
}

TEST_F(keylist, an_empty_pattern_matches_nothing_whatever_came_before) {
    auto r = keylist_run({"", "C:NONE.NTX"});
    // With a drive and no backslash the pattern keeps its drive, as DOS showed it.
    EXPECT_EQ(r.out, "\aNo matching files found:  \\" + dos.substr(3) + "\\C:NONE.NTX\r\n\r\n"
                     "\aNo matching files found:  " + dos + "\\\r\n\r\n");
}

TEST_F(keylist, files_that_are_no_index_are_reported_and_skipped) {
    write_file(dir / "SHORT.NTX", std::string(24, 'A'));
    write_file(dir / "EMPTYKEY.NTX", std::string(100, '\0'));
    auto r = keylist_run({"*.NTX"});
    EXPECT_EQ(r.out, entry(dos, "CUST.NTX", "CUSTNO") + entry(dos, "EMPTYKEY.NTX", "") +
                         entry(dos, "lower.ntx", "UPPER(CITY)+LASTNAME") +
                         entry(dos, "NAMES.NTX", "LASTNAME+FIRSTNAME") +
                         "\aInvalid index file format:  " + dos + "\\SHORT.NTX\r\n\r\n");
}

TEST_F(keylist, a_directory_part_is_entered_and_left_again) {
    make_dir(dir / "Data/Sub");
    copy_index("AMT.NTX", dir / "Data/Sub/amt.ntx");
    // Slashes work like backslashes, and are shown as backslashes.
    auto r = keylist_run({"data/sub/*.ntx", "DATA\\SUB\\*.NTX"});
    std::string one = entry("C:DATA\\SUB", "amt.ntx", "STR(AMOUNT,10,2)");
    EXPECT_EQ(r.out, one + one);
    // After the first pattern the second is found from the same place.
    r = keylist_run({"*.NDX", "Data\\Sub\\*.NTX"});
    EXPECT_EQ(r.out, one + entry(dos, "CUST.NDX", "CUSTNO"));
    // A full host path with slashes.
    r = keylist_run({dir.path() + "/data/sub/*.ntx"});
    EXPECT_EQ(r.out, entry(dos + "\\DATA\\SUB", "amt.ntx", "STR(AMOUNT,10,2)"));
}

TEST_F(keylist, directories_longer_than_dos_allowed_are_shown_whole) {
    std::string rel = std::string(70, 'd') + "/" + std::string(90, 'e');
    make_dir(dir / rel);
    copy_index("CUST.NDX", dir / (rel + "/k.ndx"));
    auto r = keylist_run({dir.path() + "/" + rel + "/*.ndx"});
    EXPECT_EQ(r.out, entry(dos + "\\" + std::string(70, 'D') + "\\" + std::string(90, 'E'), "k.ndx", "CUSTNO"));
}

TEST_F(keylist, a_slash_path_as_last_argument_is_a_pattern_not_the_switch) {
    // /proc/self/cwd is keylist's own working directory, and begins with /p.
    auto r = keylist_run({"/proc/self/cwd/*.NDX"});
    EXPECT_EQ(r.out, entry("C:\\PROC\\SELF\\CWD", "CUST.NDX", "CUSTNO"));
    // A slash argument that is not last is an ordinary pattern.
    r = keylist_run({"/P", "*.NDX"});
    EXPECT_EQ(r.out, entry(dos, "CUST.NDX", "CUSTNO") + "\aNo matching files found:  C:\\P\r\n\r\n");
}

TEST_F(keylist, root_patterns_list_the_root_never_the_current_directory) {
    // C: is a folder of the test's own, through a drive map, so that its
    // root can hold a file; the working directory is a folder below it,
    // holding the files of the fixture.
    temp_dir map;
    make_dir(dir / "root");
    make_dir(dir / "root/work");
    ASSERT_EQ(symlink((dir / "root").c_str(), (map / "c:").c_str()), 0);
    std::string name = "dosutils-root-1.ntx";
    copy_index("CUST.NDX", dir / ("root/" + name));
    copy_index("CUST.NTX", dir / "root/work/CUST.NTX");
    env_list env{{"DOSDRIVES", map.path()}};
    auto in_work = [&](const std::string& pattern) { return run(keylist_bin(), {pattern}, dir / "root/work", {}, env); };
    auto c_root = in_work("C:\\DOSUTILS-ROOT-*.NTX");
    auto bare_root = in_work("\\dosutils-root-*.ntx");
    auto none = in_work("C:\\CUST.NTX");
    EXPECT_EQ(none.out, "\aNo matching files found:  C:\\CUST.NTX\r\n\r\n");
    EXPECT_EQ(c_root.out, entry("C:", name, "CUSTNO"));
    EXPECT_EQ(bare_root.out, entry("C:", name, "CUSTNO"));
}

TEST_F(keylist, a_match_is_the_file_found_whatever_its_name_holds) {
    // A colon as second character would read as a drive if the name were
    // taken for a DOS path.
    make_dir(dir / "colons");
    copy_index("CUST.NTX", dir / "colons/c:x.ntx");
    copy_index("NAMES.NTX", dir / "colons/x.ntx");
    copy_index("lower.ntx", dir / "colons/a:b.ntx");
    auto r = keylist_run({"colons\\*.ntx"});
    EXPECT_EQ(r.out, entry("C:COLONS", "a:b.ntx", "UPPER(CITY)+LASTNAME") + entry("C:COLONS", "c:x.ntx", "CUSTNO") +
                         entry("C:COLONS", "x.ntx", "LASTNAME+FIRSTNAME"));
}

TEST_F(keylist, a_typed_pattern_ends_at_a_nul) {
    std::string listing = entry(dos, "CUST.NTX", "CUSTNO") + entry(dos, "lower.ntx", "UPPER(CITY)+LASTNAME") +
                          entry(dos, "NAMES.NTX", "LASTNAME+FIRSTNAME");
    EXPECT_EQ(keylist_run({}, std::string("\0x\n", 3)).out, PROMPT + listing);
    EXPECT_EQ(keylist_run({}, std::string("*.NDX\0*.NTX\n", 12)).out, PROMPT + entry(dos, "CUST.NDX", "CUSTNO"));
}

TEST_F(keylist, the_host_decides_the_length_and_a_failing_read_is_reported) {
    // /proc/version reads as text, but the host gives its size as 0.
    auto r = keylist_run({"C:\\proc\\version"});
    EXPECT_EQ(r.out, "\aInvalid index file format:  C:\\PROC\\VERSION\r\n\r\n");

    const std::string eio = "/sys/devices/software/power/autosuspend_delay_ms";
    int fd = open(eio.c_str(), O_RDONLY);
    char c;
    bool fails = fd >= 0 && read(fd, &c, 1) < 0 && errno == EIO;
    if (fd >= 0) close(fd);
    if (!fails) GTEST_SKIP() << eio << " is not here or does not fail its reads with EIO";
    r = keylist_run({eio});
    EXPECT_EQ(r.out, "\aError reading file:  C:\\SYS\\DEVICES\\SOFTWARE\\POWER\\AUTOSUSPEND_DELAY_MS\r\n\r\n");
}

TEST_F(keylist, a_folder_the_user_may_not_enter_is_no_path) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    chmod(dir.path().c_str(), 0755);
    make_dir(dir / "closed");
    copy_index("CUST.NTX", dir / "closed/IN.NTX");
    chmod((dir / "closed").c_str(), 0700);
    auto r = run_unprivileged(keylist_bin(), {"closed\\*.NTX"}, dir.path());
    EXPECT_EQ(r.out, "\aPath not found:  C:CLOSED\r\n\r\n");
}

TEST_F(keylist, hidden_files_are_not_listed) {
    copy_index("CUST.NDX", dir / ".hidden.ndx");
    copy_index("CUST.NDX", dir / "marked.ndx");
    store_value(dir / "marked.ndx", "0x2");
    EXPECT_EQ(keylist_run({"*.NDX"}).out, entry(dos, "CUST.NDX", "CUSTNO"));
}

class keylist_paging : public keylist {
protected:
    void SetUp() override {
        for (int i = 1; i <= 15; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.NTX", i);
            copy_index("CUST.NTX", dir / name);
        }
    }
    std::string entries(int from, int to) {
        std::string out;
        for (int i = from; i <= to; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.NTX", i);
            out += entry(dos, name, "CUSTNO");
        }
        return out;
    }
};

TEST_F(keylist_paging, pauses_before_the_8th_and_the_15th_entry) {
    const std::string pause = "\r\nPress any key to continue...\r\n\r\n";
    std::string expected = entries(1, 7) + pause + entries(8, 14) + pause + entries(15, 15);
    EXPECT_EQ(keylist_run({"*.NTX", "/P"}, "xy").out, expected);
    EXPECT_EQ(keylist_run({"*.NTX", "/p"}, "xy").out, expected);
    EXPECT_EQ(keylist_run({"*.NTX", "/Pages"}, "xy").out, expected);
    // Closed input at a page break does not stop the listing.
    EXPECT_EQ(keylist_run({"*.NTX", "/P"}).out, expected);
    // Without the switch no pause happens.
    EXPECT_EQ(keylist_run({"*.NTX"}).out, entries(1, 15));
    // The count runs across patterns.
    auto r = keylist_run({"F0*.NTX", "F1*.NTX", "/P"}, "ab");
    EXPECT_EQ(r.out, entries(10, 15) + entries(1, 1) + pause + entries(2, 8) + pause + entries(9, 9));
}

TEST_F(keylist_paging, a_closed_pipe_ends_it_quietly_and_a_full_disk_is_an_error) {
    // Far more than a pipe holds, so that keylist is still writing when
    // the reader goes. Through a shell, as a user's pipeline would run it.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += " '*.NTX'";
    auto r = run("/bin/sh", {"-c", testsupport::cat("'", keylist_bin(), "'", many, " | head -c 10")}, dir.path());
    EXPECT_EQ(r.out, entries(1, 1).substr(0, 10));
    EXPECT_EQ(r.err, "");
    r = run("/bin/sh", {"-c", testsupport::cat("'", keylist_bin(), "' '*.NTX' >/dev/full; echo \"status $?\"")}, dir.path());
    EXPECT_EQ(r.out, "status 1\n");
    EXPECT_EQ(r.err, "keylist: write error on standard output: No space left on device\r\n");
}

// keylist shows no date: no match's time is converted to local time, so the
// host's time zone is never read (setmark's search records still carry it).
TEST_F(keylist, reads_no_time_zone) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
    std::string trace = dir / "trace.txt";
    auto r = run("strace", {"-f", "-e", "trace=open,openat,openat2,stat,newfstatat,statx,access", "-o", trace, keylist_bin(),
                            "*.NTX"},
                 dir.path(), {}, {{"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CUSTNO"), std::string::npos);
    std::string calls = read_file(trace);
    ASSERT_NE(calls.find("CUST.NTX"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("localtime"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("zoneinfo"), std::string::npos) << calls;
}

}  // namespace
