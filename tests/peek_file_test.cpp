// PEEK_FILE: the first block a handle holds, read in place. The block the
// search read of its match becomes the handle's own, so it stays the
// file's bytes while the search goes on to other files.
#include "_vq_ext.h"
#include "_vq_func.h"
#include "host_fixture.h"

#include <cstring>
#include <string>

namespace {

using testsupport::write_file;

std::string bytes_of(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
    return s;
}

bool peeks(int handle, long long offset, const std::string& content, std::size_t count) {
    const char* p = PEEK_FILE(handle, offset, count);
    return p && std::memcmp(p, content.data() + offset, count) == 0;
}

using peek_file = host_test;

TEST_F(peek_file, a_match_opened_for_reading_holds_its_first_block_in_place) {
    const std::string a = bytes_of(6000, 1), b = bytes_of(100, 2);
    write_file(at("a.ntx"), a);
    write_file(at("b.ntx"), b);
    ASSERT_NE(FIND_FIRST("*.NTX"), nullptr);
    ASSERT_STREQ(DTA.name, "a.ntx");
    int h = OPEN_MATCH(DTA, 0);
    ASSERT_GE(h, 5);
    EXPECT_TRUE(peeks(h, 0, a, 4096));
    EXPECT_TRUE(peeks(h, 100, a, 10));
    EXPECT_EQ(TELL_FILE(h), 0);
    // Past the first block: read through the handle.
    EXPECT_EQ(PEEK_FILE(h, 4000, 200), nullptr);
    EXPECT_EQ(PEEK_FILE(h, -1, 1), nullptr);
    char buf[200];
    ASSERT_EQ(SEEK_FILE(h, 4000, 0), 4000);
    ASSERT_EQ(READ_FILE(h, buf, 200), 200);
    EXPECT_EQ(std::memcmp(buf, a.data() + 4000, 200), 0);

    // The search's next look does not touch the block the handle took.
    ASSERT_NE(FIND_NEXT(), nullptr);
    ASSERT_STREQ(DTA.name, "b.ntx");
    int hb = OPEN_MATCH(DTA, 0);
    ASSERT_GE(hb, 5);
    EXPECT_TRUE(peeks(hb, 0, b, 100));
    EXPECT_EQ(PEEK_FILE(hb, 0, 101), nullptr);
    EXPECT_TRUE(peeks(h, 0, a, 4096));
    EXPECT_EQ(CLOSE_FILE(hb), 0);
    EXPECT_EQ(CLOSE_FILE(h), 0);
    EXPECT_EQ(PEEK_FILE(h, 0, 1), nullptr);
}

TEST_F(peek_file, a_file_opened_by_name_holds_its_block_once_read_there_and_a_writable_one_never) {
    const std::string a = bytes_of(3000, 3);
    write_file(at("a.ntx"), a);
    int h = OPEN_FILE("A.NTX", 0);
    ASSERT_GE(h, 5);
    EXPECT_EQ(PEEK_FILE(h, 0, 10), nullptr);
    char buf[10];
    ASSERT_EQ(READ_FILE(h, buf, 10), 10);
    EXPECT_TRUE(peeks(h, 0, a, 3000));
    EXPECT_EQ(CLOSE_FILE(h), 0);

    h = OPEN_FILE("A.NTX", 2);
    ASSERT_GE(h, 5);
    ASSERT_EQ(READ_FILE(h, buf, 10), 10);
    EXPECT_EQ(PEEK_FILE(h, 0, 10), nullptr);
    EXPECT_EQ(CLOSE_FILE(h), 0);
}

}  // namespace
