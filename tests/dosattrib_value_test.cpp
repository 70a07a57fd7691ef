#include "attribute_word.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

using int21::dosattrib_form;
using int21::parse_dosattrib;
using int21::update_dosattrib;
using namespace std::string_literals;

std::string u16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string u32(unsigned v) { return u16(v & 0xffff) + u16(v >> 16); }

const std::string create_time = "\x11\x22\x33\x44\x55\x66\x77\x88"s;

// Samba version 3, as smbd reads it: the text, padded to even, the version
// twice as 16-bit words, padding to a multiple of 4, then the valid-fields
// word, the attribute, EA size, size, allocation size, create and change
// time.
std::string samba_v3_fields(unsigned word, unsigned flags = 0x11) {
    return u32(flags) + u32(word) + u32(0) + std::string(8, '\x01') + std::string(8, '\x02') + create_time +
           std::string(8, '\x03');
}
std::string samba_v3(unsigned word, unsigned flags = 0x11) {
    return testsupport::samba_v3_lead(word) + samba_v3_fields(word, flags);
}

std::string samba_v4(unsigned word) {
    return "\0\0"s + u16(4) + u32(4) + u32(0x11) + u32(word) + std::string(8, '\x09') + create_time;
}

struct text_case {
    std::string value;
    bool valid;
    unsigned word;
};

class text_form : public ::testing::TestWithParam<text_case> {};

TEST_P(text_form, parses) {
    const auto& c = GetParam();
    auto info = parse_dosattrib(c.value);
    ASSERT_EQ(info.has_value(), c.valid) << c.value;
    if (c.valid) {
        EXPECT_EQ(info->form, dosattrib_form::text);
        EXPECT_EQ(info->word, c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(table, text_form, ::testing::Values(
    text_case{"0x20", true, 0x20},
    text_case{"0x22\0"s, true, 0x22},
    text_case{"0x0", true, 0},
    text_case{"0x2F", true, 0x2f},
    text_case{"0xffffffff", true, 0xffffffff},
    text_case{"0x123456789", false, 0},
    text_case{"0x", false, 0},
    text_case{"20", false, 0},
    text_case{"0xg", false, 0},
    text_case{"0x20 ", false, 0},
    text_case{"", false, 0},
    text_case{"0x20\0\0"s, false, 0}));

TEST(dosattrib_text, is_lower_case_hex_with_its_nul) {
    EXPECT_EQ(int21::dosattrib_text(0x22), "0x22\0"s);
    EXPECT_EQ(int21::dosattrib_text(0), "0x0\0"s);
    EXPECT_EQ(int21::dosattrib_text(0x2f), "0x2f\0"s);
    EXPECT_EQ(int21::dosattrib_text(0x100), "0x100\0"s);
    EXPECT_EQ(int21::dosattrib_text(0xdeadbeef), "0xdeadbeef\0"s);
}

TEST(samba_form, reads_the_values_samba_wrote) {
    struct {
        const char* file;
        unsigned word;
    } cases[] = {{"v5-hidden.hex", 0x02}, {"v5-readonly-system.hex", 0x05}, {"v5-archive.hex", 0x20},
                 {"v5-none-dotfile.hex", 0x00}};
    for (const auto& c : cases) {
        auto info = parse_dosattrib(testsupport::samba_value(c.file));
        ASSERT_TRUE(info) << c.file;
        EXPECT_EQ(info->form, dosattrib_form::samba) << c.file;
        EXPECT_EQ(info->version, 5) << c.file;
        EXPECT_EQ(info->word, c.word) << c.file;
    }
}

TEST(samba_form, version_5_update_changes_the_attribute_field_only) {
    std::string old = testsupport::samba_value("v5-hidden.hex");
    auto updated = update_dosattrib(old, 0x22);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->size(), old.size());
    for (std::size_t i = 0; i < old.size(); ++i)
        if (i < 12 || i >= 16) {
            EXPECT_EQ((*updated)[i], old[i]) << "byte " << i;
        }
    EXPECT_EQ(parse_dosattrib(*updated)->word, 0x22u);
}

TEST(samba_form, version_4_keeps_itime_and_create_time) {
    std::string old = samba_v4(0x20);
    auto info = parse_dosattrib(old);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, 4);
    auto updated = update_dosattrib(old, 0x01);
    ASSERT_TRUE(updated);
    EXPECT_EQ(*updated, samba_v4(0x01));
}

TEST(samba_form, version_3_renews_its_text_and_keeps_every_field) {
    // Texts of every length a word can have: the header after the text is
    // laid out anew each time, and the fields follow intact.
    std::string value = samba_v3(0x20);
    ASSERT_EQ(parse_dosattrib(value)->word, 0x20u);
    for (unsigned word : {0x1u, 0x27u, 0x123u, 0x1020u, 0x12345u, 0x123456u, 0x1234567u, 0x12345678u, 0x0u}) {
        auto next = update_dosattrib(value, word);
        ASSERT_TRUE(next) << std::hex << word;
        EXPECT_EQ(*next, samba_v3(word)) << std::hex << word;
        value = *next;
    }
}

TEST(samba_form, a_version_3_value_with_its_switch_misplaced_is_no_form) {
    // The switch at the 4-byte boundary after the version, as builds before
    // the first release wrote a value whose text had become four bytes:
    // smbd reads no attributes from it, and neither does this. No released
    // build wrote it, so it is another program's value: never rewritten.
    std::string misplaced = "0x1\0"s + u16(3) + "\0\0"s + u32(3) + samba_v3_fields(0x1);
    EXPECT_FALSE(parse_dosattrib(misplaced));
    EXPECT_FALSE(update_dosattrib(misplaced, 0x21));
}

TEST(samba_form, attribute_not_marked_valid_is_read_as_samba_reads_it_and_marked_valid_on_update) {
    std::string old = samba_v4(0x02);
    old[8] = 0x10;  // valid fields: create time only
    EXPECT_EQ(parse_dosattrib(old)->word, 0x02u);
    auto updated = update_dosattrib(old, 0x02);
    ASSERT_TRUE(updated);
    EXPECT_EQ(static_cast<unsigned char>((*updated)[8]), 0x11);
    EXPECT_EQ(parse_dosattrib(*updated)->word, 0x02u);
}

TEST(samba_form, other_forms_are_neither_read_nor_updated) {
    std::string v5 = testsupport::samba_value("v5-hidden.hex");
    std::string wrong_version = v5;
    wrong_version[2] = 6;
    wrong_version[4] = 6;
    std::string mismatch = v5;
    mismatch[4] = 4;
    std::string old_v2 = "\0\0"s + u16(2) + u32(2) + std::string(40, '\0');
    const std::string bad[] = {v5.substr(0, v5.size() - 1), wrong_version, mismatch, old_v2,
                               "\x01\x02\x03\x04\x05\x06"s, "xyz\0abc"s};
    for (const auto& v : bad) {
        EXPECT_FALSE(parse_dosattrib(v));
        EXPECT_FALSE(update_dosattrib(v, 0x20));
    }
}

TEST(text_form_update, writes_the_new_text) {
    EXPECT_EQ(update_dosattrib("0x20", 0x22), "0x22\0"s);
    EXPECT_EQ(update_dosattrib("0x22\0"s, 0), "0x0\0"s);
}

}  // namespace
