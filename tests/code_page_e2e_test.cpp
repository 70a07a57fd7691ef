// keylist --codepage and DOSCODEPAGE end to end: the texts an index stores
// in a DOS code page shown in UTF-8, in the DOS form, the long form, the
// keys of its tree and JSON; and the plain diagnostic lines of the modes
// whose output a program reads (keylist --json, setmark --list).
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace testsupport;
using namespace std::string_literals;

void put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put(std::string& s, std::size_t at, std::string_view text) { s.replace(at, text.size(), text); }

// A Clipper NTX of one leaf whose key, FOR condition and keys hold bytes
// above 7Fh: 9Bh is o-slash in code page 850 and the cent sign in 437,
// 81h u-umlaut in both, 9Dh O-slash in 850 and the yen sign in 437.
std::string national_ntx() {
    const unsigned KEY = 10;
    std::string f(2048, '\0');
    put16(f, 0, 6);
    put16(f, 2, 1);
    put32(f, 4, 1024);  // root
    put16(f, 12, KEY + 8);
    put16(f, 14, KEY);
    put16(f, 18, 50);
    put16(f, 20, 25);
    put(f, 22, "CITY+\"\x9d\"+street");
    put(f, 282, "CITY # \"K\x9b" "benhavn\"");
    const char* keys[] = {"K\x9b" "benhavn ", "Z\x81rich    "};
    std::size_t page = 1024, entry = page + 8;
    put16(f, page, 2);
    for (unsigned i = 0; i <= 2; ++i) put16(f, page + 2 + 2 * i, static_cast<unsigned>(8 + i * (KEY + 8)));
    for (unsigned i = 0; i < 2; ++i, entry += KEY + 8) {
        put32(f, entry + 4, i + 1);
        put(f, entry + 8, keys[i]);
    }
    return f;
}

class code_pages : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = dos_upper(dir.path());

    void SetUp() override { write_file(dir / "CITY.NTX", national_ntx()); }
    run_result keylist_run(const std::vector<std::string>& args, const env_list& env = {}) {
        return run(keylist_bin(), args, dir.path(), {}, env);
    }
    std::string path_line() const { return dos + "\\CITY.NTX:\r\n"; }
};

TEST_F(code_pages, the_dos_form_decodes_the_key_upper_cased_as_dos_did_it) {
    // Without a code page the bytes are as stored, as under DOS.
    EXPECT_EQ(keylist_run({"CITY.NTX"}).out, entry(dos, "CITY.NTX", "CITY+\"\x9d\"+STREET"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--codepage", "850", "CITY.NTX"}, "CITY+\"\xc3\x98\"+STREET"},    // O-slash
        {{"--codepage", "437", "CITY.NTX"}, "CITY+\"\xc2\xa5\"+STREET"},    // yen
        {{"--codepage=CP850", "CITY.NTX"}, "CITY+\"\xc3\x98\"+STREET"},
        {{"CITY.NTX", "--codepage", "cp437"}, "CITY+\"\xc2\xa5\"+STREET"},
        // The last one given counts.
        {{"--codepage", "437", "--codepage", "850", "CITY.NTX"}, "CITY+\"\xc3\x98\"+STREET"},
    };
    for (const auto& [args, key] : cases) {
        auto r = keylist_run(args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, entry(dos, "CITY.NTX", key)) << args[1];
    }
}

TEST_F(code_pages, doscodepage_is_the_default_and_the_option_wins) {
    EXPECT_EQ(keylist_run({"CITY.NTX"}, {{"DOSCODEPAGE", "437"}}).out, entry(dos, "CITY.NTX", "CITY+\"\xc2\xa5\"+STREET"));
    EXPECT_EQ(keylist_run({"--codepage", "850", "CITY.NTX"}, {{"DOSCODEPAGE", "437"}}).out,
              entry(dos, "CITY.NTX", "CITY+\"\xc3\x98\"+STREET"));
    // Empty is unset.
    EXPECT_EQ(keylist_run({"CITY.NTX"}, {{"DOSCODEPAGE", ""}}).out, entry(dos, "CITY.NTX", "CITY+\"\x9d\"+STREET"));
}

TEST_F(code_pages, the_long_form_and_the_keys_of_the_tree_are_decoded_too) {
    auto r = keylist_run({"--long", "--codepage", "850", "CITY.NTX"});
    EXPECT_EQ(r.out, path_line() + "\tCITY+\"\xc3\x98\"+STREET\r\n\t  NTX\r\n\t  FOR CITY # \"K\xc3\xb8" "benhavn\"\r\n\r\n");
    r = keylist_run({"--keys", "--codepage", "437", "CITY.NTX"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path_line() + "\tCITY+\"\xc2\xa5\"+STREET\r\n\r\n"
                                   "\t1\tK\xc2\xa2" "benhavn \r\n\t2\tZ\xc3\xbcrich    \r\n\t2 keys\r\n\r\n");
    // Without a code page the keys are as stored.
    r = keylist_run({"--keys", "CITY.NTX"});
    EXPECT_NE(r.out.find("\t1\tK\x9b" "benhavn \r\n"), std::string::npos) << r.out;
}

TEST_F(code_pages, json_gives_each_stored_text_decoded_and_its_bytes_beside_it) {
    std::string head = "{\"path\":\"" + dir.path() + "/CITY.NTX\",\"dos\":\"";
    for (char c : dos + "\\CITY.NTX") head += c == '\\' ? "\\\\" : std::string(1, c);
    head += "\",\"format\":\"NTX\",";
    const std::string tail = ",\"unique\":false,\"descending\":false,\"table\":null,\"table_bytes\":null,"
                             "\"resembles\":null,\"failed_check\":null}\n";
    auto r = keylist_run({"--json", "--codepage", "850", "CITY.NTX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, head + "\"tag\":null,\"tag_bytes\":null,"
                            "\"key\":\"CITY+\\\"\xc3\x98\\\"+street\",\"key_bytes\":\"CITY+\\\"\\u009d\\\"+street\","
                            "\"for\":\"CITY # \\\"K\xc3\xb8" "benhavn\\\"\","
                            "\"for_bytes\":\"CITY # \\\"K\\u009b" "benhavn\\\"\"" + tail);
    // Without a code page JSON is as it was: the bytes' escapes alone.
    r = keylist_run({"--json", "CITY.NTX"});
    EXPECT_NE(r.out.find("\"key\":\"CITY+\\\"\\u009d\\\"+street\",\"for\":"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("_bytes"), std::string::npos) << r.out;
    // The keys of the tree: text values decoded, with their bytes.
    r = keylist_run({"--json", "--keys", "--codepage", "437", "CITY.NTX"});
    EXPECT_NE(r.out.find("\"order\":1,\"tag\":null,\"tag_bytes\":null,\"record\":2,"
                         "\"value\":\"Z\xc3\xbcrich    \",\"value_bytes\":\"Z\\u0081rich    \"}\n"),
              std::string::npos) << r.out;
}

TEST_F(code_pages, an_unknown_code_page_is_said_and_ends_with_status_2) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--codepage", "9999", "CITY.NTX"}, "keylist: unknown code page 9999 (--codepage)\r\n"},
        {{"--codepage", "latin", "CITY.NTX"}, "keylist: unknown code page latin (--codepage)\r\n"},
        {{"--codepage=", "CITY.NTX"}, "keylist: --codepage needs a code page, such as 850\r\n"},
        {{"CITY.NTX", "--codepage"}, "keylist: --codepage needs a code page, such as 850\r\n"},
        // More than a byte a character: no DOS text is written so.
        {{"--codepage", "932", "CITY.NTX"}, "keylist: unknown code page 932 (--codepage)\r\n"},
        // In the JSON form the message is a plain line.
        {{"--json", "--codepage", "9999", "CITY.NTX"}, "keylist: unknown code page 9999 (--codepage)\n"},
    };
    for (const auto& [args, message] : cases) {
        auto r = keylist_run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
    }
    auto r = keylist_run({"CITY.NTX"}, {{"DOSCODEPAGE", "12345"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keylist: unknown code page 12345 (DOSCODEPAGE)\r\n");
    // After "--" it is a pattern.
    r = keylist_run({"--", "--codepage"}, {{"DOSCODEPAGE", "850"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("No matching files found"), std::string::npos) << r.out;
}

TEST_F(code_pages, setmark_takes_the_code_page_and_checks_it) {
    write_file(dir / "A.TXT", "a");
    auto r = run(setmark_bin(), {"--codepage", "850", "A.TXT", "+R"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("A.TXT"));
    r = run(setmark_bin(), {"A.TXT", "-R", "--codepage", "9999"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "setmark: unknown code page 9999 (--codepage)\r\n");
    r = run(setmark_bin(), {"--list", "A.TXT"}, dir.path(), {}, {{"DOSCODEPAGE", "x"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "setmark: unknown code page x (DOSCODEPAGE)\n");
}

TEST(plain_messages, json_and_list_modes_give_plain_lines_on_standard_error) {
    temp_dir dir;
    write_file(dir / "SHORT.NTX", "tiny");
    write_file(dir / "A.TXT", "a");
    std::string dos = dos_upper(dir.path());
    auto r = run(keylist_bin(), {"--json", "SHORT.NTX", "NOWHERE\\*.NTX", "*.DBF", "Q:*.NTX"}, dir.path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keylist: Invalid drive specification: Q\n"
                     "keylist: No matching files found: " + dos + "\\*.DBF\n"
                     "keylist: Path not found: C:NOWHERE\n"
                     "keylist: Invalid index file format: " + dos + "\\SHORT.NTX\n");
    // The DOS form keeps its messages byte for byte.
    r = run(keylist_bin(), {"Q:*.NTX"}, dir.path());
    EXPECT_EQ(r.out, "\aInvalid drive specification:  Q\r\n\r\n");

    r = run(setmark_bin(), {"--list", "*.DBF", "A.TXT"}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::string listed = "C:";
    for (char c : dir.path()) listed += c == '/' ? '\\' : c;
    EXPECT_EQ(r.out, "      " + listed + "\\A.TXT\r\n");
    EXPECT_EQ(r.err, "setmark: No matching files found: *.DBF\n");
    // The DOS form keeps its bell and line ends (it says what matched nothing).
    r = run(setmark_bin(), {"*.DBF", "+R"}, dir.path());
    EXPECT_EQ(r.err, "\aNo matching files found:  *.DBF\r\n\r\n");
    EXPECT_EQ(r.status, 1);
    // A drive map that is not there is said once, as a plain line too.
    r = run(keylist_bin(), {"--json", "*.DBF"}, dir.path(), {}, {{"DOSDRIVES", dir / "none"}});
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("keylist: DOSDRIVES names "), std::string::npos) << r.err;
}

}  // namespace
