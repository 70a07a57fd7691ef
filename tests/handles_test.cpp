#include "handles.h"
#include "files.h"
#include "host_fixture.h"

#include <fcntl.h>

namespace {

using namespace int21;
using testsupport::read_file;
using testsupport::write_file;

using handles = host_test;

TEST_F(handles, read_seek_and_tell_over_the_first_block_and_beyond) {
    std::string data;
    for (int i = 0; i < 10000; ++i) data += static_cast<char>('a' + i % 26);
    write_file(at("DATA.BIN"), data);
    int h = open_handle("data.bin", OPEN_READ);
    ASSERT_GE(h, 5);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), 10000);
    EXPECT_EQ(seek_handle(h, 10, SEEK_FROM_START), 10);
    char c;
    EXPECT_EQ(read_handle(h, &c, 1), 1);
    EXPECT_EQ(c, data[10]);
    // -1 from the current position steps back onto the byte just read.
    EXPECT_EQ(seek_handle(h, -1, SEEK_FROM_CURRENT), 10);
    EXPECT_EQ(read_handle(h, &c, 1), 1);
    EXPECT_EQ(c, data[10]);
    // A read across the end of the first block, then one at the end of file.
    EXPECT_EQ(seek_handle(h, 4090, SEEK_FROM_START), 4090);
    char buf[20];
    EXPECT_EQ(read_handle(h, buf, 20), 20);
    EXPECT_EQ(std::string(buf, 20), data.substr(4090, 20));
    EXPECT_EQ(seek_handle(h, -3, SEEK_FROM_END), 9997);
    EXPECT_EQ(read_handle(h, buf, 20), 3);
    EXPECT_EQ(read_handle(h, buf, 20), 0);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_CURRENT), 10000);
    EXPECT_EQ(seek_handle(h, -10001, SEEK_FROM_END), -1);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_CURRENT), 10000);
    EXPECT_EQ(seek_handle(h, 0, 3), -1);
    EXPECT_EQ(close_handle(h), 0);
    EXPECT_EQ(close_handle(h), -1);
    EXPECT_EQ(read_handle(h, buf, 1), -1);
}

TEST_F(handles, small_files_and_empty_files) {
    write_file(at("small"), "0123456789");
    write_file(at("empty"), "");
    int h = open_handle("small", OPEN_READ);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), 10);
    EXPECT_EQ(seek_handle(h, 20, SEEK_FROM_START), 20);
    char c;
    EXPECT_EQ(read_handle(h, &c, 1), 0);
    close_handle(h);
    h = open_handle("empty", OPEN_READ);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), 0);
    EXPECT_EQ(read_handle(h, &c, 1), 0);
    close_handle(h);
}

TEST_F(handles, positions_are_64_bit) {
    int fd = open(at("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const long long big = 5LL << 30;  // 5 GiB, sparse
    ASSERT_EQ(pwrite(fd, "END", 3, big), 3);
    close(fd);
    int h = open_handle("sparse", OPEN_READ);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), big + 3);
    EXPECT_EQ(seek_handle(h, big, SEEK_FROM_START), big);
    char buf[3];
    EXPECT_EQ(read_handle(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "END");
    close_handle(h);
}

TEST_F(handles, handles_are_reused_from_the_lowest_free_one) {
    write_file(at("f"), "x");
    int a = open_handle("f", OPEN_READ);
    int b = open_handle("f", OPEN_READ);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    close_handle(a);
    EXPECT_EQ(open_handle("f", OPEN_READ), 5);
    close_handle(5);
    close_handle(b);
    EXPECT_EQ(open_handle("missing", OPEN_READ), -1);
    EXPECT_EQ(open_handle("f", 3), -1);
}

TEST_F(handles, create_write_rename_and_delete) {
    int h = create_handle("NEW.TXT", 0);
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_handle(h, "hello", 5), 5);
    EXPECT_EQ(seek_handle(h, 1, SEEK_FROM_START), 1);
    EXPECT_EQ(write_handle(h, "E", 1), 1);
    EXPECT_EQ(close_handle(h), 0);
    EXPECT_EQ(read_file(at("NEW.TXT")), "hEllo");
    EXPECT_EQ(testsupport::stored_value(at("NEW.TXT")), "<none>");

    // Writing through a handle opened for reading fails; opened for writing works.
    h = open_handle("new.txt", OPEN_READ);
    EXPECT_EQ(write_handle(h, "x", 1), -1);
    close_handle(h);
    h = open_handle("new.txt", OPEN_READ_WRITE);
    char c;
    EXPECT_EQ(read_handle(h, &c, 1), 1);
    EXPECT_EQ(write_handle(h, "!", 1), 1);
    close_handle(h);
    EXPECT_EQ(read_file(at("NEW.TXT")), "h!llo");

    write_file(at("OTHER.TXT"), "keep");
    EXPECT_FALSE(rename_file("new.txt", "other.txt"));
    EXPECT_EQ(read_file(at("OTHER.TXT")), "keep");
    EXPECT_TRUE(rename_file("new.txt", "renamed.txt"));
    EXPECT_EQ(read_file(at("renamed.txt")), "h!llo");
    EXPECT_TRUE(delete_file("RENAMED.TXT"));
    EXPECT_FALSE(delete_file("RENAMED.TXT"));
    EXPECT_TRUE(make_dir("SUBDIR"));
    EXPECT_FALSE(make_dir("SUBDIR"));
    EXPECT_FALSE(delete_file("SUBDIR"));
}

TEST_F(handles, create_applies_its_attribute_word) {
    int h = create_handle("MARKED.TXT", 0x23);
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_handle(h, "data", 4), 4);
    close_handle(h);
    EXPECT_EQ(testsupport::stored_value(at("MARKED.TXT")), std::string("0x23\0", 5));
    EXPECT_EQ(testsupport::file_mode(at("MARKED.TXT")) & 0222, 0u);
    EXPECT_EQ(read_file(at("MARKED.TXT")), "data");
}

TEST_F(handles, a_fifo_in_a_files_place_does_not_hang) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    int h = open_handle("pipe", OPEN_READ);
    ASSERT_GE(h, 5);
    char c;
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), -1);
    EXPECT_EQ(read_handle(h, &c, 1), -1);
    close_handle(h);
}

}  // namespace
