// The files setmark's changes let go are closed by the search that found
// them a run at a time: every one of them by the time the search ends, no
// more than a batch waiting meanwhile, and never a descriptor another
// holder opened among them.
#include "fileattr.h"
#include "host_fixture.h"

#include "_vq_func.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using testsupport::stored_value;
using testsupport::write_file;

int open_count() { return testsupport::open_descriptors(); }

using let_go = host_test;

TEST_F(let_go, every_file_a_change_let_go_is_closed_by_the_end_and_no_other) {
    constexpr int FILES = 100, BATCH = 32;
    for (int i = 0; i < FILES; ++i) write_file(at("F" + std::to_string(1000 + i) + ".TXT"), "x");
    // The drive table's folders, held from the first search on.
    ASSERT_EQ(FIND_FIRST("*.NONE"), nullptr);
    const int before = open_count();
    int others = -1, changed = 0;
    for (char* name = FIND_FIRST("*.TXT"); name; name = FIND_NEXT()) {
        int21::target match = int21::take_match(DTA);
        ASSERT_EQ(FILEATTR(match, parse_attribute_change("+A")), 0) << name;
        // Another holder's descriptor, among the numbers the changes use.
        if (++changed == 10) others = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The search's folder, the file in hand and a batch at most.
        EXPECT_LE(open_count(), before + 1 + (others >= 0) + BATCH) << name;
    }
    EXPECT_EQ(changed, FILES);
    ASSERT_GE(others, 0);
    EXPECT_NE(fcntl(others, F_GETFD), -1) << "another holder's descriptor was closed";
    close(others);
    EXPECT_EQ(open_count(), before);
    for (int i = 0; i < FILES; i += 33) EXPECT_EQ(stored_value(at("F" + std::to_string(1000 + i) + ".TXT")), std::string("0x20\0", 5));
}

}  // namespace
