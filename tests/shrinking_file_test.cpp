// A file that shrinks after it was opened: a read that comes up short of
// what it held then fails (keylist says "Error reading file"), in the first
// block and beyond it; a file that grows reads on.
#include "handles.h"
#include "host_fixture.h"

#include <unistd.h>

namespace {

using namespace int21;
using testsupport::write_file;

using shrinking_file = host_test;

TEST_F(shrinking_file, a_read_short_of_what_the_file_held_fails) {
    struct {
        std::size_t size, shrunk_to;
        long long at;
        std::size_t count;
    } cases[] = {
        {600, 5, 10, 1},         // the probe of an index header at offset 10
        {600, 20, 10, 100},      // part of it is still there
        {9000, 100, 5000, 512},  // beyond the first block
        {9000, 4100, 4000, 200},
    };
    for (const auto& c : cases) {
        write_file(at("SHRINKS.NTX"), std::string(c.size, 'k'));
        int h = static_cast<int>(dos_value(open_handle("SHRINKS.NTX", OPEN_READ)));
        ASSERT_GE(h, 0);
        ASSERT_EQ(truncate(at("SHRINKS.NTX").c_str(), static_cast<off_t>(c.shrunk_to)), 0);
        ASSERT_TRUE(seek_handle(h, c.at, SEEK_FROM_START));
        std::string buf(c.count, '\0');
        auto r = read_handle(h, buf.data(), c.count);
        EXPECT_FALSE(r) << c.size << " to " << c.shrunk_to << " at " << c.at;
        EXPECT_EQ(r.error(), EIO);
        (void)close_handle(h);
    }
    // keylist ends with status 1 after such a read.
    EXPECT_TRUE(a_file_read_failed());
    // Grown since: what is there is read, and the end is where it was.
    write_file(at("GROWS.NTX"), std::string(30, 'g'));
    int h = static_cast<int>(dos_value(open_handle("GROWS.NTX", OPEN_READ)));
    write_file(at("GROWS.NTX"), std::string(60, 'g'));
    char buf[100];
    EXPECT_EQ(dos_value(read_handle(h, buf, sizeof buf)), 60);
    (void)close_handle(h);
    // Read to its real end, a file that did not change is no failure.
    write_file(at("SAME.NTX"), std::string(30, 's'));
    h = static_cast<int>(dos_value(open_handle("SAME.NTX", OPEN_READ)));
    EXPECT_EQ(dos_value(read_handle(h, buf, sizeof buf)), 30);
    EXPECT_EQ(dos_value(read_handle(h, buf, sizeof buf)), 0);
    (void)close_handle(h);
}

}  // namespace
