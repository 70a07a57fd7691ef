/*
 * Runs the DOS-style file search, int21::find_first and find_next, against real files in a
 * temporary host folder. A caller first registers a record with set_dta; find_first then starts a
 * search and find_next continues it, and each match is read from that record. Attributes come from
 * stored values, from a leading dot or from the file mode, and the tests check how they decide
 * what a mask lets through. The last test changes the current directory in the middle of a search.
 */
#include "current_dir.h"
#include "search.h"
#include "host_fixture.h"

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <ctime>

namespace {

using testsupport::store_value;
using testsupport::write_file;

// Collects names until a call fails, so an empty list can mean no match or a pattern that could
// not be searched. The record is local, so the search must not be continued after this returns;
// the next one has to register its own.
std::vector<std::string> all_matches(const std::string& pattern, int21::attr_word mask) {
    std::vector<std::string> names;
    int21::dos_dta dta{};
    int21::set_dta(&dta);
    for (bool ok = bool(int21::find_first(pattern, mask)); ok; ok = bool(int21::find_next())) names.push_back(dta.name);
    return names;
}

using search = host_test;

TEST_F(search, matches_come_without_regard_to_case_with_their_host_names) {
    // A.ntx and a.NTX are two files on a case-sensitive host, and both must be listed. x.ntx.bak
    // matches *.* but not *.NTX, because its name goes on after the extension.
    for (const char* n : {"b.ntx", "C.NTX", "a.NTX", "A.ntx", "other.txt", "x.ntx.bak"}) write_file(at(n), "x");
    // Byte order only among names that fold alike.
    EXPECT_EQ(all_matches("*.NTX", 0), (std::vector<std::string>{"A.ntx", "a.NTX", "b.ntx", "C.NTX"}));
    EXPECT_EQ(all_matches("*.*", 0).size(), 6u);
    EXPECT_TRUE(all_matches("*.DBF", 0).empty());
}

TEST_F(search, hidden_files_match_only_with_mask_02h_and_system_files_never) {
    write_file(at("plain.ntx"), "x");
    write_file(at(".dot.ntx"), "x");
    write_file(at("stored.ntx"), "x");
    // 22h is hidden plus archive; the hidden bit alone keeps the file out under mask 00h.
    store_value(at("stored.ntx"), "0x22");
    write_file(at("system.ntx"), "x");
    store_value(at("system.ntx"), "0x4");
    write_file(at("hidsys.ntx"), "x");
    store_value(at("hidsys.ntx"), "0x6");
    write_file(at("samba.ntx"), "x");
    store_value(at("samba.ntx"), testsupport::samba_value("v5-hidden.hex"));
    write_file(at("rdonly.ntx"), "x");
    chmod(at("rdonly.ntx").c_str(), 0444);
    write_file(at("odd.ntx"), "x");
    store_value(at("odd.ntx"), "hidden, please");  // another program's form counts as none

    // Read-only does not need the mask: rdonly.ntx is listed even with 00h.
    EXPECT_EQ(all_matches("*.ntx", 0x00), (std::vector<std::string>{"odd.ntx", "plain.ntx", "rdonly.ntx"}));
    // 23h has the hidden bit but not 04h, so system.ntx and hidsys.ntx still stay out.
    EXPECT_EQ(all_matches("*.ntx", 0x23),
              (std::vector<std::string>{".dot.ntx", "odd.ntx", "plain.ntx", "rdonly.ntx", "samba.ntx", "stored.ntx"}));
}

TEST_F(search, only_regular_files_match_and_links_count_as_their_target) {
    write_file(at("real.ntx"), "x");
    ASSERT_EQ(symlink("real.ntx", at("link.ntx").c_str()), 0);
    ASSERT_EQ(symlink("missing", at("dangling.ntx").c_str()), 0);
    // A link to itself never resolves, so like the dangling one it has no target that could count
    // as a regular file.
    ASSERT_EQ(symlink("loop.ntx", at("loop.ntx").c_str()), 0);
    testsupport::make_dir(at("dir.ntx"));
    ASSERT_EQ(symlink("dir.ntx", at("dirlink.ntx").c_str()), 0);
    ASSERT_EQ(mkfifo(at("fifo.ntx").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = at("sock.ntx");
    // sun_path is a short fixed array, and the strict comparison leaves room for the terminating
    // zero that strcpy writes.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(all_matches("*.ntx", 0x23), (std::vector<std::string>{"link.ntx", "real.ntx"}));
    close(s);
}

TEST_F(search, the_record_carries_attribute_time_date_and_size) {
    write_file(at("Mixed.Case.ntx"), std::string(1234, 'x'));
    store_value(at("Mixed.Case.ntx"), "0x21");
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    // -1 lets mktime work out whether daylight saving applies, so the file's local time is
    // 13:45:31 in any time zone that has this moment.
    tm.tm_isdst = -1;
    timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("Mixed.Case.ntx").c_str(), times, 0), 0);

    int21::dos_dta dta{};
    int21::set_dta(&dta);
    ASSERT_TRUE(int21::find_first("*.NTX", 0));
    EXPECT_STREQ(dta.name, "Mixed.Case.ntx");
    EXPECT_EQ(static_cast<int>(dta.attr), 0x21);
    EXPECT_EQ(static_cast<unsigned>(dta.size), 1234u);  // a packed field: copied, never bound
    // The year counts from 1980 in the bits from 9 up, the month from bit 5: 44, 3 and 15 pack to
    // 22639. tm_mon above counts from 0, hence 2 there and 3 here.
    EXPECT_EQ(static_cast<int>(dta.date), (2024 - 1980) << 9 | 3 << 5 | 15);
    // Seconds are stored in units of two, so 31 becomes 15 and the odd second is lost.
    EXPECT_EQ(static_cast<int>(dta.time), 13 << 11 | 45 << 5 | 15);
}

TEST_F(search, find_first_restarts_and_find_next_ends_with_nothing) {
    write_file(at("a.ntx"), "x");
    write_file(at("b.ntx"), "x");
    int21::dos_dta dta{};
    int21::set_dta(&dta);
    ASSERT_TRUE(int21::find_first("*.ntx", 0));
    ASSERT_TRUE(int21::find_next());
    EXPECT_STREQ(dta.name, "b.ntx");
    // Starting over must forget the old position: the record goes back from b.ntx to a.ntx.
    ASSERT_TRUE(int21::find_first("*.ntx", 0));
    EXPECT_STREQ(dta.name, "a.ntx");
    ASSERT_TRUE(int21::find_next());
    EXPECT_EQ(int21::find_next().error(), ENOENT);
    EXPECT_FALSE(int21::find_next());
}

// Folder names match without regard to case and with either slash, and the record holds the bare
// file name. "C:" without a slash means the current directory. Patterns that lead to no file give
// an empty list, among them an unknown drive and a folder with nothing after it.
TEST_F(search, patterns_with_a_directory_part) {
    testsupport::make_dir(at("Data/Sub"));
    write_file(at("Data/Sub/x.ntx"), "x");
    write_file(at("top.ntx"), "x");
    EXPECT_EQ(all_matches("DATA\\SUB\\*.NTX", 0), std::vector<std::string>{"x.ntx"});
    EXPECT_EQ(all_matches("data/sub/*.ntx", 0), std::vector<std::string>{"x.ntx"});
    EXPECT_EQ(all_matches("C:" + dir.path() + "\\*.NTX", 0), std::vector<std::string>{"top.ntx"});
    EXPECT_EQ(all_matches("C:*.NTX", 0), std::vector<std::string>{"top.ntx"});
    EXPECT_TRUE(all_matches("NOWHERE\\*.NTX", 0).empty());
    EXPECT_TRUE(all_matches("D*\\*.NTX", 0).empty());
    EXPECT_TRUE(all_matches("Q:*.NTX", 0).empty());
    EXPECT_TRUE(all_matches("", 0).empty());
    EXPECT_TRUE(all_matches("DATA\\", 0).empty());
}

}  // namespace

namespace {

using testsupport::store_value;
using testsupport::write_file;
using search_moves = host_test;

TEST_F(search_moves, a_search_goes_on_right_after_the_current_directory_changed) {
    testsupport::make_dir(at("Data"));
    testsupport::make_dir(at("Other"));
    for (const char* n : {"a.ntx", "b.ntx", "c.ntx"}) write_file(at(std::string("Data/") + n), "x");
    // Hidden here, while its namesake in Other is not. If find_next looked up the attributes
    // relative to the new directory, b.ntx would wrongly appear before c.ntx.
    store_value(at("Data/b.ntx"), "0x2");
    write_file(at("Other/b.ntx"), "x");  // visible, in the folder moved to
    ASSERT_TRUE(int21::change_dir("DATA"));
    int21::dos_dta dta{};
    int21::set_dta(&dta);
    ASSERT_TRUE(int21::find_first("*.NTX", 0));
    EXPECT_STREQ(dta.name, "a.ntx");
    ASSERT_TRUE(int21::change_dir("..\\OTHER"));
    // b.ntx of Data is hidden: its stored word must be read there, not here.
    ASSERT_TRUE(int21::find_next());
    EXPECT_STREQ(dta.name, "c.ntx");
    EXPECT_FALSE(int21::find_next());
}

}  // namespace
