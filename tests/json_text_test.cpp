#include "json_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(json_string, escapes_what_json_must_and_keeps_utf8) {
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

}  // namespace
