/*
 * Pins down the exact text of the JSON writers, byte for byte, through tables of input and
 * expected output. json_string() and json_stored() get much the same inputs, so that their
 * difference shows: the first keeps valid UTF-8, the second escapes the bytes above 7f whatever
 * they spell.
 */
#include "json_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(json_string, escapes_what_json_must_and_keeps_utf8) {
    // Literals with a \0 inside need the s suffix, or the string would end there and the x after
    // it would go untested.
    const std::pair<std::string, std::string> cases[] = {
        {"CUSTNO", "\"CUSTNO\""},
        {"CITY = \"Paris\"", "\"CITY = \\\"Paris\\\"\""},
        {"C:\\DATA", "\"C:\\\\DATA\""},
        {"tab\there\nnul\0x"s, "\"tab\\u0009here\\u000anul\\u0000x\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Bytes that are no UTF-8: each as the character of its value.
        {"\xe9t\xe9", "\"\\u00e9t\\u00e9\""},
        {"\x80\xff", "\"\\u0080\\u00ff\""},
        {"\xc3", "\"\\u00c3\""},                               // cut short
        {"\xc0\x80", "\"\\u00c0\\u0080\""},                     // overlong
        {"\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},          // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},          // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // beyond U+10FFFF
        {"\xe2\x82x", "\"\\u00e2\\u0082x\""},
        {"", "\"\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_string(in), out) << out;
}

TEST(json_stored, gives_every_byte_above_7f_as_the_character_of_its_value) {
    const std::pair<std::string, std::string> cases[] = {
        {"CUSTNO", "\"CUSTNO\""},
        {"CITY = \"Z\x81rich\"", "\"CITY = \\\"Z\\u0081rich\\\"\""},
        {"C:\\DATA", "\"C:\\\\DATA\""},
        {"KEY\nPART\0x"s, "\"KEY\\u000aPART\\u0000x\""},
        {"\x7f", "\"\x7f\""},
        // Valid UTF-8 too: the stored bytes, not the characters they might spell.
        {"caf\xc3\xa9", "\"caf\\u00c3\\u00a9\""},
        {"\x80\xff", "\"\\u0080\\u00ff\""},
        {"", "\"\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_stored(in), out) << out;
}

TEST(json_name, keeps_valid_utf8_and_gives_other_names_in_base64) {
    // RFC 4648's own vectors.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
    };
    // The byte 0x66 splits into 011001 and 10 padded to 100000, which are Z and g, then two =
    // signs.
    for (const auto& [in, out] : vectors) EXPECT_EQ(base64(in), out) << out;
    EXPECT_EQ(json_name("path", "/d/caf\xc3\xa9.ntx"), "\"path\":\"/d/caf\xc3\xa9.ntx\"");
    // A tab is valid UTF-8, so the name stays text with an escape and its field keeps the plain
    // name.
    EXPECT_EQ(json_name("path", "/d/a\tb"), "\"path\":\"/d/a\\u0009b\"");
    // The lone e9 at the end starts a sequence that never comes, so the whole name goes to base64,
    // its backslash unescaped, under a field name ending in _bytes.
    EXPECT_EQ(json_name("dos", "C:\\caf\xe9"), "\"dos_bytes\":\"QzpcY2Fm6Q==\"");
    EXPECT_EQ(json_name("path", "\xed\xa0\x80"), "\"path_bytes\":\"7aCA\"");  // a surrogate is no UTF-8
}

}  // namespace
