// A match swapped between the search that found it and the change: the
// change looks at the name again without following a link or opening what
// it names, and changes nothing but the regular file the search found.
#include "fileattr.h"
#include "host_fixture.h"

#include "_vq_func.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::file_mode;
using testsupport::stored_value;
using testsupport::write_file;

using swapped_match = host_test;

TEST_F(swapped_match, a_link_or_a_fifo_in_its_place_is_not_changed) {
    testsupport::make_dir(at("outside"));
    write_file(at("outside/VICTIM"), "v");
    chmod(at("outside/VICTIM").c_str(), 0444);
    for (const char* kind : {"link", "fifo", "other file"}) {
        write_file(at("B.TXT"), "b");
        char* name = FIND_FIRST("*.TXT");
        ASSERT_NE(name, nullptr);
        ASSERT_STREQ(name, "B.TXT");
        ASSERT_EQ(unlink(at("B.TXT").c_str()), 0);
        if (std::string(kind) == "link") ASSERT_EQ(symlink("outside/VICTIM", at("B.TXT").c_str()), 0);
        else if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo(at("B.TXT").c_str(), 0644), 0);
        else write_file(at("B.TXT"), "another");
        int21::target match = int21::take_match(DTA);
        EXPECT_EQ(FILEATTR(match, parse_attribute_change("-R+H")), -1) << kind;
        // setmark then says the link was not followed.
        EXPECT_EQ(int21::match_is_link(), std::string(kind) == "link") << kind;
        EXPECT_EQ(stored_value(at("outside/VICTIM")), "<none>") << kind;
        EXPECT_EQ(file_mode(at("outside/VICTIM")), 0444u) << kind;
        if (std::string(kind) != "link") {
            EXPECT_EQ(stored_value(at("B.TXT")), "<none>") << kind;
        }
        ASSERT_EQ(unlink(at("B.TXT").c_str()), 0);
    }
}

}  // namespace
