// The entry texts with a code page: a multi-tag file's tag names, keys, FOR
// conditions and table name decoded in the DOS form, the long form, the
// keys of the tree and JSON, with the stored bytes beside them in JSON.
#include "entry_text.h"

#include "code_page.h"

#include <gtest/gtest.h>

namespace {

struct entry_text_cp : ::testing::Test {
    std::unique_ptr<int21::code_page> cp = int21::code_page::open("850");
    stored_decoder decode = [this](std::string_view bytes) { return cp->to_utf8(bytes); };
    index_description mdx;

    void SetUp() override {
        ASSERT_TRUE(cp);
        mdx.format = index_format::mdx;
        mdx.several_tags = true;
        mdx.table = "ST\x9b" "R";
        index_key k;
        k.tag = "by\x9b";
        k.key = "upper(city)";
        k.for_condition = "CITY = \"K\x9b" "benhavn\"\x01rest";
        mdx.keys.push_back(k);
    }
};

TEST_F(entry_text_cp, the_dos_and_long_forms_upper_case_ascii_and_decode_the_rest) {
    EXPECT_EQ(entry_lines(mdx, false, decode), "\tBY\xc3\xb8: UPPER(CITY)\n\n");
    EXPECT_EQ(entry_lines(mdx, true, decode), "\tBY\xc3\xb8: UPPER(CITY)\n\t  MDX, table ST\xc3\xb8R\n"
                                              "\t  FOR CITY = \"K\xc3\xb8" "benhavn\"\n\n");
    // Without a decoder, the stored bytes.
    EXPECT_EQ(entry_lines(mdx, false), "\tBY\x9b: UPPER(CITY)\n\n");
}

TEST_F(entry_text_cp, json_has_each_text_decoded_and_its_bytes) {
    std::string line = json_lines(mdx, "/d/X.MDX", "C:\\D\\X.MDX", decode);
    EXPECT_NE(line.find("\"tag\":\"by\xc3\xb8\",\"tag_bytes\":\"by\\u009b\",\"key\":\"upper(city)\","
                        "\"key_bytes\":\"upper(city)\",\"for\":\"CITY = \\\"K\xc3\xb8" "benhavn\\\"\\u0001rest\","
                        "\"for_bytes\":\"CITY = \\\"K\\u009b" "benhavn\\\"\\u0001rest\""),
              std::string::npos) << line;
    EXPECT_NE(line.find("\"table\":\"ST\xc3\xb8R\",\"table_bytes\":\"ST\\u009bR\""), std::string::npos) << line;
}

TEST_F(entry_text_cp, keys_of_the_tree_decode_text_values_only) {
    key_value text{value_type::character, "\x9b\x01x", 0};
    key_value number{value_type::numeric, "-12.5", -12.5};
    EXPECT_EQ(keys_heading(mdx, mdx.keys[0], decode), "\tBY\xc3\xb8:\n");
    // Control bytes are shown as '?', as without a code page.
    EXPECT_EQ(key_line(7, text, decode), "\t7\t\xc3\xb8?x\n");
    EXPECT_EQ(key_line(7, text), "\t7\t\x9b?x\n");
    EXPECT_EQ(key_line(8, number, decode), "\t8\t-12.5\n");
    EXPECT_EQ(key_json("/d/X.MDX", 1, mdx.keys[0], 7, text, decode),
              "{\"path\":\"/d/X.MDX\",\"order\":1,\"tag\":\"by\xc3\xb8\",\"tag_bytes\":\"by\\u009b\",\"record\":7,"
              "\"value\":\"\xc3\xb8\\u0001x\",\"value_bytes\":\"\\u009b\\u0001x\"}\n");
    EXPECT_EQ(key_json("/d/X.MDX", 1, mdx.keys[0], 8, number, decode),
              "{\"path\":\"/d/X.MDX\",\"order\":1,\"tag\":\"by\xc3\xb8\",\"tag_bytes\":\"by\\u009b\",\"record\":8,"
              "\"value\":-12.5}\n");
    EXPECT_EQ(key_json("/d/X.MDX", 1, mdx.keys[0], 8, number),
              "{\"path\":\"/d/X.MDX\",\"order\":1,\"tag\":\"by\\u009b\",\"record\":8,\"value\":-12.5}\n");
}

}  // namespace
