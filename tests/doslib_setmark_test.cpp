// The setmark build of the DOS services library.
#include "_vq_func.h"
#include "host_fixture.h"

#include <sys/stat.h>

namespace {

using testsupport::write_file;

using vq_setmark = host_test;

// In DOS attributes 0x22 is hidden and archive, 0x4 is system. The name with a leading dot has no
// stored value and is found like the hidden c.txt.
TEST_F(vq_setmark, searches_find_hidden_files_but_never_system_files) {
    write_file(at("a.txt"), "x");
    write_file(at(".b.txt"), "x");
    write_file(at("c.txt"), "x");
    testsupport::store_value(at("c.txt"), "0x22");
    write_file(at("d.txt"), "x");
    testsupport::store_value(at("d.txt"), "0x4");
    std::vector<std::string> names;
    // push_back copies the text into a string before FIND_NEXT runs, so the list doesn't depend on
    // what the pointer shows later.
    for (char* n = FIND_FIRST("*.TXT"); n; n = FIND_NEXT()) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{".b.txt", "a.txt", "c.txt"}));
}

TEST_F(vq_setmark, make_directory) {
    EXPECT_EQ(_VQ_MKDIR("NEWDIR"), 0);
    struct stat st;
    ASSERT_EQ(stat(at("NEWDIR").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(_VQ_MKDIR("newdir"), -1);  // the same name, without regard to case
    EXPECT_EQ(_VQ_MKDIR("NO\\SUCH\\PARENT"), -1);
    EXPECT_EQ(SET_DIR("NEWDIR"), 0);
    // Only the last 7 characters, "\NEWDIR", are compared, as the path before them depends on the
    // test's folder.
    EXPECT_EQ(std::string(GET_DIR()).substr(std::string(GET_DIR()).size() - 7), "\\NEWDIR");
    EXPECT_EQ(SET_DRIVE(0), -1);
    EXPECT_EQ(GET_DRIVE(), 2);
}

}  // namespace
