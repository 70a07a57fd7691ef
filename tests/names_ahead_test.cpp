// Names given one per argument: a search of a name without wildcards
// holds the drive's own folder while it lasts, and keylist looks the
// names of the following arguments up ahead of their turn, which changes
// nothing a user sees.
#include "_vq_func.h"
#include "current_dir.h"
#include "host_fixture.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testsupport;

using name_search = host_test;

TEST_F(name_search, holds_its_folder_while_the_drive_lets_go_of_it) {
    copy_index("CUST.NTX", at("a.ntx"));
    make_dir(at("ONE"));
    make_dir(at("TWO"));
    copy_index("NAMES.NTX", at("TWO/a.ntx"));
    struct stat found;
    ASSERT_EQ(stat(at("a.ntx").c_str(), &found), 0);
    ASSERT_NE(FIND_FIRST("a.ntx"), nullptr);
    // Two changes of directory: the drive holds neither its first current
    // directory nor the one it left any more.
    ASSERT_EQ(SET_DIR("ONE"), 0);
    ASSERT_EQ(SET_DIR("..\\TWO"), 0);
    // Descriptors opened meanwhile take the numbers the table closed.
    std::vector<int21::unique_fd> others;
    for (int i = 0; i < 4; ++i) others.emplace_back(open(at("TWO/a.ntx").c_str(), O_RDONLY | O_CLOEXEC));
    auto match = int21::take_match(DTA, int21::match_take::name_only);
    auto opened = int21::open_match(match, O_RDONLY);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->st.st_ino, found.st_ino);
    EXPECT_EQ(FIND_NEXT(), nullptr);
}

}  // namespace
