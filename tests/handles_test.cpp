/*
 * Exercises the handle calls on real files in a temporary working folder, together with the
 * rename, delete and make-directory calls that go by name. Four small wrappers turn a result into
 * a plain number, -1 for a failure; where the reason matters, a test asks the result itself for
 * its errno value. The position is kept behind the handle, so the checks inside a test depend on
 * their order. Tests close what they open, because one of them counts on 5 being the lowest free
 * handle.
 */
#include "handles.h"
#include "files.h"
#include "host_fixture.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>

namespace {

using namespace int21;
using testsupport::read_file;
using testsupport::write_file;

// The cast back to int loses nothing: handle numbers are small and -1 stays -1.
int open_h(const std::string& path, int access) { return static_cast<int>(dos_value(open_handle(path, access))); }
long long seek(int h, long long offset, int origin) { return dos_value(seek_handle(h, offset, origin)); }
long long read_h(int h, void* buf, std::size_t n) { return dos_value(read_handle(h, buf, n)); }
// The length comes from strlen, so the closing zero is not written and the text cannot hold a zero
// byte.
long long write_h(int h, const char* text) { return dos_value(write_handle(h, text, std::strlen(text))); }

using handles = host_test;

TEST_F(handles, read_seek_and_tell_over_the_first_block_and_beyond) {
    std::string data;
    // The letters repeat every 26 bytes, which does not divide 4096: byte 0 is 'a' but byte 4096
    // is 'o', so data taken from the wrong block shows.
    for (int i = 0; i < 10000; ++i) data += static_cast<char>('a' + i % 26);
    write_file(at("DATA.BIN"), data);
    int h = open_h("data.bin", OPEN_READ);
    // DOS keeps handles 0 to 4 for its standard devices, so files begin at 5.
    ASSERT_GE(h, 5);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 10000);
    EXPECT_EQ(seek(h, 10, SEEK_FROM_START), 10);
    char c;
    EXPECT_EQ(read_h(h, &c, 1), 1);
    EXPECT_EQ(c, data[10]);
    // -1 from the current position steps back onto the byte just read.
    EXPECT_EQ(seek(h, -1, SEEK_FROM_CURRENT), 10);
    EXPECT_EQ(read_h(h, &c, 1), 1);
    EXPECT_EQ(c, data[10]);
    // A read across the end of the first block, then one at the end of file.
    EXPECT_EQ(seek(h, 4090, SEEK_FROM_START), 4090);
    char buf[20];
    // Bytes 4090 to 4109 are asked for, six before offset 4096 and fourteen from it on; one call
    // must join them.
    EXPECT_EQ(read_h(h, buf, 20), 20);
    EXPECT_EQ(std::string(buf, 20), data.substr(4090, 20));
    EXPECT_EQ(seek(h, -3, SEEK_FROM_END), 9997);
    // From 9997 only three bytes are left. The next read gives 0, not -1: the end of the file is
    // no failure.
    EXPECT_EQ(read_h(h, buf, 20), 3);
    EXPECT_EQ(read_h(h, buf, 20), 0);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_CURRENT), 10000);
    // 10000 - 10001 lies before the start, so the seek fails, and the position stays where it was.
    EXPECT_EQ(seek(h, -10001, SEEK_FROM_END), -1);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_CURRENT), 10000);
    EXPECT_EQ(seek(h, 0, 3), -1);
    EXPECT_TRUE(close_handle(h));
    EXPECT_EQ(close_handle(h).error(), EBADF);
    EXPECT_EQ(read_h(h, buf, 1), -1);
}

TEST_F(handles, small_files_and_empty_files) {
    write_file(at("small"), "0123456789");
    write_file(at("empty"), "");
    int h = open_h("small", OPEN_READ);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 10);
    // Seeking beyond the end is allowed and gives the position asked for; only the read there
    // comes back empty.
    EXPECT_EQ(seek(h, 20, SEEK_FROM_START), 20);
    char c;
    EXPECT_EQ(read_h(h, &c, 1), 0);
    (void)close_handle(h);
    h = open_h("empty", OPEN_READ);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 0);
    EXPECT_EQ(read_h(h, &c, 1), 0);
    (void)close_handle(h);
}

TEST_F(handles, the_end_is_the_size_the_host_gives_and_a_failing_read_fails) {
    // /proc/version reads as text but its host size is 0: the seek to the
    // end says 0, whatever a read would return.
    int h = open_h("C:\\proc\\version", OPEN_READ);
    ASSERT_GE(h, 5);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 0);
    (void)close_handle(h);

    const char* eio = "C:\\sys\\devices\\software\\power\\autosuspend_delay_ms";
    h = open_h(eio, OPEN_READ);
    // Whether this file exists and fails its reads depends on the kernel and the machine.
    if (h < 0) GTEST_SKIP() << "no sysfs file here that fails its reads";
    char c;
    // sysfs reports 4096 as the size of its text files, whatever they hold.
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 4096);
    EXPECT_EQ(seek(h, 10, SEEK_FROM_START), 10);
    auto r = read_handle(h, &c, 1);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), EIO);
    (void)close_handle(h);
}

TEST_F(handles, positions_are_64_bit) {
    int fd = open(at("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The LL matters: 5 << 30 overflows an int. Cut to 32 bits the offset would come out as 1 GiB.
    const long long big = 5LL << 30;  // 5 GiB, sparse
    ASSERT_EQ(pwrite(fd, "END", 3, big), 3);
    close(fd);
    int h = open_h("sparse", OPEN_READ);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), big + 3);
    EXPECT_EQ(seek(h, big, SEEK_FROM_START), big);
    char buf[3];
    EXPECT_EQ(read_h(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "END");
    (void)close_handle(h);
}

TEST_F(handles, handles_are_reused_from_the_lowest_free_one) {
    write_file(at("f"), "x");
    int a = open_h("f", OPEN_READ);
    int b = open_h("f", OPEN_READ);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    (void)close_handle(a);
    // 5 is free while 6 is still held, so the next open gets 5 and not 7.
    EXPECT_EQ(open_h("f", OPEN_READ), 5);
    (void)close_handle(5);
    (void)close_handle(b);
    EXPECT_EQ(open_handle("missing", OPEN_READ).error(), ENOENT);
    EXPECT_EQ(open_h("f", 3), -1);
    testsupport::make_dir(at("folder"));
    EXPECT_EQ(open_handle("folder", OPEN_READ).error(), EISDIR);
}

TEST_F(handles, create_write_rename_and_delete) {
    int h = static_cast<int>(dos_value(create_handle("NEW.TXT", 0)));
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_h(h, "hello"), 5);
    EXPECT_EQ(seek(h, 1, SEEK_FROM_START), 1);
    // The write left the position at 5; after the seek to 1 this replaces the 'e' and makes
    // "hEllo".
    EXPECT_EQ(write_h(h, "E"), 1);
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 5);
    EXPECT_TRUE(close_handle(h));
    EXPECT_EQ(read_file(at("NEW.TXT")), "hEllo");
    EXPECT_EQ(testsupport::stored_value(at("NEW.TXT")), "<none>");

    // Writing through a handle opened for reading fails; opened for writing works.
    h = open_h("new.txt", OPEN_READ);
    EXPECT_EQ(write_h(h, "x"), -1);
    (void)close_handle(h);
    h = open_h("new.txt", OPEN_READ_WRITE);
    char c;
    EXPECT_EQ(read_h(h, &c, 1), 1);
    // Reading and writing share one position: the read took byte 0, so this lands on byte 1.
    EXPECT_EQ(write_h(h, "!"), 1);
    (void)close_handle(h);
    EXPECT_EQ(read_file(at("NEW.TXT")), "h!llo");

    // Creating a name that exists in another case empties that file.
    h = static_cast<int>(dos_value(create_handle("new.TXT", 0)));
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 0);
    EXPECT_EQ(write_h(h, "h!llo"), 5);
    (void)close_handle(h);
    EXPECT_EQ(read_file(at("NEW.TXT")), "h!llo");
    EXPECT_FALSE(std::filesystem::exists(at("new.TXT")));

    write_file(at("OTHER.TXT"), "keep");
    // The new name is matched without regard to case, so it meets OTHER.TXT, and a rename never
    // replaces a file.
    EXPECT_EQ(rename_file("new.txt", "other.txt").error(), EEXIST);
    EXPECT_EQ(read_file(at("OTHER.TXT")), "keep");
    EXPECT_TRUE(rename_file("new.txt", "renamed.txt"));
    EXPECT_EQ(read_file(at("renamed.txt")), "h!llo");
    EXPECT_TRUE(delete_file("RENAMED.TXT"));
    EXPECT_EQ(delete_file("RENAMED.TXT").error(), ENOENT);
    EXPECT_TRUE(make_dir("SUBDIR"));
    EXPECT_EQ(make_dir("subdir").error(), EEXIST);
    EXPECT_FALSE(delete_file("SUBDIR"));
}

TEST_F(handles, create_applies_its_attribute_word) {
    int h = static_cast<int>(dos_value(create_handle("MARKED.TXT", 0x23)));
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_h(h, "data"), 4);
    (void)close_handle(h);
    // The length 5 keeps the zero that ends the stored text; without it the string would stop at
    // four characters.
    EXPECT_EQ(testsupport::stored_value(at("MARKED.TXT")), std::string("0x23\0", 5));
    // 0x23 is 0x20 + 0x02 + 0x01, and the read-only bit 0x01 takes away all three write
    // permissions. The handle from the create could still write.
    EXPECT_EQ(testsupport::file_mode(at("MARKED.TXT")) & 0222, 0u);
    EXPECT_EQ(read_file(at("MARKED.TXT")), "data");
}

TEST_F(handles, a_fifo_in_a_files_place_does_not_hang) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here, so
    // returning at all is part of the check.
    int h = open_h("pipe", OPEN_READ);
    ASSERT_GE(h, 5);
    char c;
    EXPECT_EQ(seek(h, 0, SEEK_FROM_END), 0);
    EXPECT_EQ(read_h(h, &c, 1), -1);
    (void)close_handle(h);
}

}  // namespace
