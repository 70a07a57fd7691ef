// The keylist build of the DOS services library.
#include "_vq_ext.h"
#include "_vq_func.h"
#include "host_fixture.h"

namespace {

using testsupport::write_file;

using vq_keylist = host_test;

TEST_F(vq_keylist, get_dir_reports_the_current_directory_behind_a_backslash) {
    testsupport::make_dir(at("Sub"));
    ASSERT_EQ(SET_DIR("\\"), 0);
    EXPECT_STREQ(GET_DIR(), "\\");
    ASSERT_EQ(SET_DIR(at("Sub").c_str()), 0);
    std::string expected = testsupport::cat("\\", at("Sub").substr(1));
    for (char& c : expected)
        if (c == '/') c = '\\';
    char* saved = GET_DIR();
    EXPECT_EQ(saved, CURR_DIR);
    EXPECT_EQ(std::string(saved), expected);
    // A search does not disturb the saved directory text.
    write_file(at("Sub/a.ntx"), "x");
    EXPECT_NE(FIND_FIRST("*.NTX"), nullptr);
    EXPECT_EQ(std::string(saved), expected);
    EXPECT_EQ(SET_DIR("NO\\SUCH\\DIR"), -1);
}

TEST_F(vq_keylist, set_drive_fails_for_a_letter_that_names_no_drive) {
    EXPECT_EQ(GET_DRIVE(), 2);
    EXPECT_EQ(SET_DRIVE(2), 0);
    EXPECT_EQ(SET_DRIVE(7), -1);
    EXPECT_EQ(GET_DRIVE(), 2);
}

TEST_F(vq_keylist, searches_skip_hidden_files_and_point_into_the_record) {
    write_file(at("a.ntx"), "x");
    write_file(at("b.ntx"), "x");
    write_file(at(".c.ntx"), "x");
    write_file(at("d.ntx"), "x");
    testsupport::store_value(at("d.ntx"), "0x2");
    char* name = FIND_FIRST("*.NTX");
    ASSERT_EQ(name, DTA.name);
    EXPECT_STREQ(name, "a.ntx");
    EXPECT_EQ(FIND_NEXT(), name);
    EXPECT_STREQ(name, "b.ntx");
    EXPECT_EQ(FIND_NEXT(), nullptr);
    // A new search restarts and rewrites the text the old pointer shows.
    EXPECT_EQ(FIND_FIRST("B.NTX"), name);
    EXPECT_STREQ(name, "b.ntx");
    EXPECT_EQ(FIND_FIRST("*.DBF"), nullptr);
}

TEST_F(vq_keylist, file_routines) {
    int h = CREATE_FILE("NOTES.TXT", 0);
    ASSERT_GE(h, 5);
    EXPECT_EQ(WRITE_FILE(h, "abcdef", 6), 6);
    EXPECT_EQ(CLOSE_FILE(h), 0);
    h = OPEN_FILE("notes.txt", 0x40);  // sharing bits above the access mode are ignored
    ASSERT_GE(h, 5);
    char buf[4] = {};
    EXPECT_EQ(READ_FILE(h, buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(SEEK_FILE(h, -1, 1), 2);
    EXPECT_EQ(TELL_FILE(h), 2);
    EXPECT_EQ(READ_FILE(h, buf, 1), 1);
    EXPECT_EQ(buf[0], 'c');
    EXPECT_EQ(SEEK_FILE(h, 0, 2), 6);
    EXPECT_EQ(SEEK_FILE(h, -7, 1), -1);
    EXPECT_EQ(CLOSE_FILE(h), 0);
    EXPECT_EQ(RENAME_FILE("NOTES.TXT", "LATER.TXT"), 0);
    EXPECT_EQ(OPEN_FILE("NOTES.TXT", 0), -1);
    EXPECT_EQ(DELETE_FILE("LATER.TXT"), 0);
    EXPECT_EQ(DELETE_FILE("LATER.TXT"), -1);
    EXPECT_EQ(RENAME_FILE("LATER.TXT", "X.TXT"), -1);
}

}  // namespace

namespace {

using testsupport::write_file;
using vq_keylist_races = host_test;

TEST_F(vq_keylist_races, files_removed_after_the_search_began_are_skipped_or_fail_to_open) {
    for (const char* n : {"a.ntx", "b.ntx", "c.ntx"}) write_file(at(n), "x");
    char* name = FIND_FIRST("*.NTX");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "a.ntx");
    unlink(at("a.ntx").c_str());
    unlink(at("b.ntx").c_str());
    // The search holds the match in hand: it still opens, as what was found.
    int h = OPEN_MATCH(DTA, 0);
    EXPECT_GE(h, 5);
    CLOSE_FILE(h);
    // A name removed before its turn is never offered.
    EXPECT_EQ(FIND_NEXT(), name);
    EXPECT_STREQ(name, "c.ntx");
    EXPECT_EQ(FIND_NEXT(), nullptr);
}

}  // namespace
