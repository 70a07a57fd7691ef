/*
 * Checks the conversions between UTF-8, UTF-16 and code points, and the search for where whole
 * UTF-8 text ends. Two tests go through tables of rows; the other two compare single texts, with
 * marked as the fallback for invalid bytes.
 */
#include "utf.h"

#include <gtest/gtest.h>

namespace {

// Gives each byte its own code unit from F700h to F7FFh, so the expected text shows which byte
// fell back: 8Eh becomes F78Eh.
char16_t marked(unsigned char byte) { return static_cast<char16_t>(0xf700 + byte); }

TEST(utf8_to_code_points, takes_valid_utf8_and_refuses_the_rest) {
    struct row {
        std::string text;
        bool valid;
        std::u32string points;
    };
    const row rows[] = {
        {"", true, U""},
        {"CUST.NTX", true, U"CUST.NTX"},
        {"\xc3\x89t\xc3\xa9", true, U"\u00c9t\u00e9"},
        {"\xe2\x84\xaa", true, U"\u212a"},
        {"\xf0\x90\x90\x80", true, U"\U00010400"},
        {"\xf4\x8f\xbf\xbf", true, U"\U0010ffff"},
        {"\xc9t\xe9", false, U""},            // Latin-1, not UTF-8
        {"\xc0\xaf", false, U""},             // overlong slash
        {"\xe0\x80\xaf", false, U""},         // overlong slash, three bytes
        {"\xed\xa0\x80", false, U""},         // a surrogate
        {"\xf4\x90\x80\x80", false, U""},     // beyond 10FFFFh
        {"\xe2\x84", false, U""},             // cut short
        {"\x80", false, U""},                 // a lone continuation byte
    };
    for (const auto& r : rows) {
        std::u32string out;
        ASSERT_EQ(int21::utf8_to_code_points(r.text, out), r.valid) << r.text;
        // After a refusal nothing is asked of out.
        if (r.valid) {
            EXPECT_EQ(out, r.points) << r.text;
        }
    }
}

TEST(utf8_to_utf16, keeps_valid_text_and_gives_each_invalid_byte_its_fallback) {
    EXPECT_EQ(int21::utf8_to_utf16("A\xc3\x89", marked), u"A\u00c9");
    EXPECT_EQ(int21::utf8_to_utf16("\xf0\x90\x90\x80", marked), u"\U00010400");
    // The literal is split because A is a hex digit and would join the escape. Both bytes of the
    // cut sequence fall back separately.
    EXPECT_EQ(int21::utf8_to_utf16("\x8e" "A\xe2\x84", marked), u"\uf78e" "A\uf7e2\uf784");
}

TEST(utf16_to_utf8, writes_pairs_as_one_code_point_and_a_lone_surrogate_as_fffd) {
    EXPECT_EQ(int21::utf16_to_utf8(u"CUST.NTX"), "CUST.NTX");
    EXPECT_EQ(int21::utf16_to_utf8(u"\u00c9\U00010400"), "\xc3\x89\xf0\x90\x90\x80");
    const char16_t lone[] = {u'a', 0xd800, u'b', 0xdc00};
    // The length is given because the array has no terminator.
    EXPECT_EQ(int21::utf16_to_utf8(std::u16string_view(lone, 4)), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST(utf8_complete_prefix, holds_back_only_a_sequence_cut_at_the_end) {
    struct row {
        std::string text;
        std::size_t whole;
    };
    const row rows[] = {
        {"", 0},
        {"abc", 3},
        {"a\xc3\x89", 3},
        {"a\xc3", 1},
        {"a\xe2\x84", 1},
        {"a\xe2\x84\xaa", 4},
        {"a\xf0\x90\x90", 1},
        {"a\xf0\x90\x90\x80", 5},
        {"a\x80", 2},  // not a cut sequence: converted (as invalid) now
    };
    // For a, E2h, 84h the answer is 1; once AAh completes the sequence it is 4.
    for (const auto& r : rows) EXPECT_EQ(int21::utf8_complete_prefix(r.text), r.whole) << r.text;
}

}  // namespace
