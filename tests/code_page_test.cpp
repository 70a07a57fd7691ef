// Code pages as the host's converter gives them: the characters of bytes
// in the DOS and Windows code pages (as their published charts have them),
// the names a code page is given by, and what is refused.
#include "code_page.h"

#include <gtest/gtest.h>

namespace {

using int21::code_page;

TEST(code_page, each_byte_is_its_character_in_the_code_page) {
    struct row {
        const char* page;
        unsigned char byte;
        const char* utf8;
    };
    const row rows[] = {
        {"437", 0x81, "\xc3\xbc"},      // u-umlaut
        {"437", 0x9b, "\xc2\xa2"},      // cent sign
        {"437", 0x9d, "\xc2\xa5"},      // yen sign
        {"437", 0xe1, "\xc3\x9f"},      // sharp s
        {"437", 0xb0, "\xe2\x96\x91"},  // light shade
        {"850", 0x9b, "\xc3\xb8"},      // o-slash
        {"850", 0x9d, "\xc3\x98"},      // O-slash
        {"850", 0xd5, "\xc4\xb1"},      // dotless i
        {"852", 0x9b, "\xc5\xa4"},      // T-caron
        {"857", 0x8d, "\xc4\xb1"},      // dotless i
        {"860", 0x84, "\xc3\xa3"},      // a-tilde
        {"862", 0x80, "\xd7\x90"},      // alef
        {"863", 0x84, "\xc3\x82"},      // A-circumflex
        {"865", 0x9b, "\xc3\xb8"},      // o-slash
        {"865", 0xaf, "\xc2\xa4"},      // currency sign
        {"866", 0x80, "\xd0\x90"},      // Cyrillic A
        {"866", 0x9b, "\xd0\xab"},      // Cyrillic YERU
        {"1250", 0x8a, "\xc5\xa0"},     // S-caron
        {"1251", 0xc0, "\xd0\x90"},     // Cyrillic A
        {"1252", 0x80, "\xe2\x82\xac"}, // euro sign
        {"1252", 0xe9, "\xc3\xa9"},     // e-acute
        // A hole of the code page.
        {"1252", 0x81, "\xef\xbf\xbd"},
    };
    for (const auto& r : rows) {
        auto cp = code_page::open(r.page);
        ASSERT_TRUE(cp) << r.page;
        EXPECT_EQ(cp->to_utf8(std::string(1, static_cast<char>(r.byte))), r.utf8) << r.page << " " << int(r.byte);
    }
}

TEST(code_page, a_text_keeps_its_ascii_and_decodes_the_rest) {
    auto cp = code_page::open("850");
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->number(), 850u);
    EXPECT_EQ(cp->to_utf8("K\x9b" "benhavn+Z\x81rich"), "K\xc3\xb8" "benhavn+Z\xc3\xbcrich");
    EXPECT_EQ(cp->to_utf8(""), "");
    std::string ascii;
    for (int c = 0x20; c < 0x7f; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(cp->to_utf8(ascii), ascii);
}

TEST(code_page, names_are_numbers_alone_or_after_cp) {
    for (const char* name : {"850", "CP850", "cp850", "Cp850", "00850"}) {
        auto cp = code_page::open(name);
        ASSERT_TRUE(cp) << name;
        EXPECT_EQ(cp->number(), 850u) << name;
    }
    // Not a code page, one the host has no converter for, one of more than
    // a byte a character (Shift JIS), one whose letters are not ASCII's
    // (EBCDIC).
    for (const char* name : {"", "CP", "85O", "-850", "+850", "850 ", " 850", "0", "65536", "123456", "IBM850",
                             "utf-8", "9999", "932", "37"})
        EXPECT_FALSE(code_page::open(name)) << name;
}

TEST(code_page, the_hosts_dos_code_page) {
#ifdef _WIN32
    // Windows' OEM code page, which the console has shown DOS texts in.
    unsigned oem = int21::host_dos_code_page();
    EXPECT_NE(oem, 0u);
    EXPECT_TRUE(code_page::open(std::to_string(oem)));
#else
    EXPECT_EQ(int21::host_dos_code_page(), 0u);
#endif
}

}  // namespace
