// setmark's attribute edit routine over a table of texts, on real files.
#include "fileattr.h"
#include "host_fixture.h"

#include "_vq_func.h"

#include <sys/stat.h>

namespace {

using namespace std::string_literals;
using testsupport::file_mode;
using testsupport::stored_value;
using testsupport::write_file;

struct edit_case {
    const char* name;
    std::string stored;  // starting value; empty: none
    unsigned mode;
    std::string text;
    int result;
    std::string stored_after;  // "<none>": still none
    unsigned mode_after;
};

class fileattr : public host_test, public ::testing::WithParamInterface<edit_case> {};

TEST_P(fileattr, applies_the_attribute_text) {
    const auto& c = GetParam();
    write_file(at(c.name), "data");
    chmod(at(c.name).c_str(), c.mode);
    if (!c.stored.empty()) testsupport::store_value(at(c.name), c.stored);
    EXPECT_EQ(FILEATTR(c.name, c.text.c_str()), c.result) << c.text;
    EXPECT_EQ(stored_value(at(c.name)), c.stored_after) << c.text;
    EXPECT_EQ(file_mode(at(c.name)), c.mode_after) << c.text;
}

INSTANTIATE_TEST_SUITE_P(table, fileattr, ::testing::Values(
    // A sign alone succeeds and writes nothing: the word does not change.
    edit_case{"a", "0x20", 0644, "+", 0, "0x20", 0644},
    edit_case{"b", "", 0644, "-", 0, "<none>", 0644},
    edit_case{"c", "0x23", 0444, "-HR+A", 0, "0x20\0"s, 0644},
    edit_case{"d", "", 0644, "+rh", 0, "0x3\0"s, 0444},
    edit_case{"e", "0x20", 0644, "+X", 0, "0x20", 0644},
    edit_case{"f", "0x20", 0644, "+A H-A", 0, "0x2\0"s, 0644},
    edit_case{"g", "", 0644, "+S", 0, "0x4\0"s, 0644},
    edit_case{"h", "", 0644, "-R+R", 0, "0x1\0"s, 0444},
    edit_case{"i", "", 0644, "+R-R", 0, "<none>", 0644},
    edit_case{"j", "", 0644, "+H          ", 0, "0x2\0"s, 0644},
    edit_case{"k", "", 0644, "+\xc1\xe8!H", 0, "0x2\0"s, 0644},
    // Texts that do not start with a sign change nothing.
    edit_case{"l", "0x20", 0644, "AH", -1, "0x20", 0644},
    edit_case{"m", "0x20", 0644, " +H", -1, "0x20", 0644},
    edit_case{"n", "", 0644, "", -1, "<none>", 0644},
    edit_case{"o", "", 0644, "\xff          ", -1, "<none>", 0644},
    edit_case{"p", "", 0644, "\n", -1, "<none>", 0644},
    // A dot name stays hidden: clearing it fails and changes nothing.
    edit_case{".q", "", 0644, "-H+A", -1, "<none>", 0644}));

using fileattr_misc = host_test;

TEST_F(fileattr_misc, a_missing_file_fails) { EXPECT_EQ(FILEATTR("missing", "+A"), -1); }

TEST_F(fileattr_misc, a_system_file_is_no_longer_found) {
    write_file(at("x.txt"), "x");
    ASSERT_NE(FIND_FIRST("*.TXT"), nullptr);
    ASSERT_EQ(FILEATTR("x.txt", "+S"), 0);
    EXPECT_EQ(FIND_FIRST("*.TXT"), nullptr);
}

}  // namespace
