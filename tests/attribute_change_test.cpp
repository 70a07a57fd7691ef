// setmark's attribute text, parsed without any file: the masks it sets and
// clears, and whether it starts with a sign.
#include "attribute_change.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace int21;

// One row: the text given to the parser, then the sign flag and the two masks it must return.
struct change_case {
    std::string text;
    bool sign;
    attr_word set, clear;
};

class attribute_change_table : public ::testing::TestWithParam<change_case> {};

TEST_P(attribute_change_table, parses_the_text) {
    const auto& c = GetParam();
    auto change = parse_attribute_change(c.text);
    EXPECT_EQ(change.starts_with_sign, c.sign) << c.text;
    EXPECT_EQ(change.set, c.set) << c.text;
    EXPECT_EQ(change.clear, c.clear) << c.text;
}

constexpr attr_word A = ATTR_ARCHIVE, H = ATTR_HIDDEN, R = ATTR_READONLY, S = ATTR_SYSTEM;

// A letter takes the sign in force at its last occurrence: "+A H-A" first sets A and H, then the
// minus moves A to the clear mask, leaving set H, clear A. Unknown bytes and blanks are passed
// over and keep the sign. Without a sign as the very first character both masks stay empty, so "
// +H" changes nothing.
INSTANTIATE_TEST_SUITE_P(table, attribute_change_table, ::testing::Values(
    change_case{"+", true, 0, 0},
    change_case{"-", true, 0, 0},
    change_case{"+A", true, A, 0},
    change_case{"-HR+A", true, A, H | R},
    change_case{"+rh", true, R | H, 0},
    change_case{"+ahrs", true, A | H | R | S, 0},
    change_case{"+X", true, 0, 0},
    change_case{"+A H-A", true, H, A},
    change_case{"-R+R", true, R, 0},
    change_case{"+R-R", true, 0, R},
    change_case{"+H          ", true, H, 0},
    change_case{"+\xc1\xe8!H", true, H, 0},
    change_case{"-+s", true, S, 0},
    change_case{"AH", false, 0, 0},
    change_case{" +H", false, 0, 0},
    change_case{"", false, 0, 0},
    change_case{"\xff          ", false, 0, 0},
    change_case{"\n", false, 0, 0}));

TEST(attribute_change, applies_its_masks_to_a_word) {
    auto change = parse_attribute_change("-HR+A");
    // H and R are cleared and A is added, while S, which the text does not name, stays.
    EXPECT_EQ(change.applied_to(H | R | S), A | S);
    EXPECT_EQ(change.applied_to(0), A);
    EXPECT_EQ(parse_attribute_change("+").applied_to(H | S), H | S);
}

}  // namespace
