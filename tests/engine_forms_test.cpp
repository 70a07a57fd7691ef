// keylist's DOS form and long form of files a real engine wrote, byte for
// byte; stored texts with code-page bytes and control bytes; and the line
// that says which format a header resembled and which check it failed.
#include "support.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

// The name includes the subfolder, as in "cdx/SIX.CDX".
std::string engine_file(const std::string& name) { return read_file(std::string(TEST_DATA_DIR) + "/engine/" + name); }
std::string format_file(const std::string& name) { return read_file(std::string(TEST_DATA_DIR) + "/formats/" + name); }

// Overwrites as many bytes as it is given, so the file's length and later offsets stay as they
// were. The text is a copy, leaving the caller's untouched. Patches containing NUL bytes need the
// s suffix, since a plain literal would end at the first NUL; an offset past the end throws.
std::string patched(std::string b, std::size_t at, const std::string& bytes) {
    b.replace(at, bytes.size(), bytes);
    return b;
}

// Runs keylist in a temporary folder that already holds a flat copy of the engine's files. Tests
// add patched files beside them and compare the whole output, or search the JSON for one piece.
class engine_forms : public ::testing::Test {
protected:
    temp_dir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::string dos = dos_upper(dir.path());

    void SetUp() override {
        for (const char* f : {"cdx/SIX.CDX", "ntx/ALLFLAGS.NTX", "nsx/ONE.NSX", "ext/HB64.NSX", "ext/MULTI.NTX",
                              "ntx/NATIONAL.NTX", "ext/PAGE4K.CDX"}) {
            std::string name(f);
            // Drops the subfolder, so "cdx/SIX.CDX" is written as SIX.CDX. The names in the list
            // must therefore stay distinct without their subfolders.
            write_file(dir / name.substr(name.find('/') + 1), engine_file(f));
        }
    }
    run_result keylist_run(const std::vector<std::string>& args) { return run(keylist_bin(), args, dir.path()); }
    // Gives only the heading of a file's block. Tests add the tag lines themselves, along with the
    // blank line that closes the block.
    std::string path_line(const std::string& name) { return dos + "\\" + name + ":\r\n"; }
};

TEST_F(engine_forms, the_dos_form_of_a_multi_tag_cdx_an_ntx_with_for_an_nsx_and_a_multi_tag_ntx) {
    // Patterns run from the last, so the files are named in the reverse of the order expected
    // below.
    auto r = keylist_run({"MULTI.NTX", "ONE.NSX", "ALLFLAGS.NTX", "SIX.CDX"});
    EXPECT_EQ(r.status, 0);
    // This form shows keys only: the FOR conditions and flags that the long form prints for these
    // same files must not appear. A key without a tag name, as in ALLFLAGS.NTX, stands alone on
    // its line.
    EXPECT_EQ(r.out, path_line("SIX.CDX") + "\tCUSTNO: CUSTNO\r\n\tFORCITY: UPPER(CITY)\r\n\tBIRTH: BIRTH\r\n\r\n" +
                         path_line("ALLFLAGS.NTX") + "\tLASTNAME\r\n\r\n" +
                         path_line("ONE.NSX") + "\tELEVENCHARS: CITY+CUSTNO\r\n\r\n" +
                         path_line("MULTI.NTX") +
                         "\tCUSTNO: CUSTNO\r\n\tNAMES: LASTNAME+FIRSTNAME\r\n\tAMOUNT: AMOUNT\r\n\r\n");
}

TEST_F(engine_forms, the_long_form_says_what_each_header_stores) {
    // The long form adds a line with the format and just those properties that are set, so a plain
    // tag reads "CDX" while others add "unique" or "descending". A FOR condition gets its own
    // line, and is left out where there is none.
    auto r = keylist_run({"--long", "PAGE4K.CDX", "HB64.NSX", "MULTI.NTX", "ONE.NSX", "ALLFLAGS.NTX", "SIX.CDX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, path_line("SIX.CDX") +
                         "\tCUSTNO: CUSTNO\r\n\t  CDX\r\n"
                         "\tFORCITY: UPPER(CITY)\r\n\t  CDX, unique, descending\r\n\t  FOR ACTIVE\r\n"
                         "\tBIRTH: BIRTH\r\n\t  CDX\r\n\r\n" +
                         path_line("ALLFLAGS.NTX") +
                         "\tLASTNAME\r\n\t  NTX, unique, descending\r\n\t  FOR AMOUNT > 100 .AND. QTY < 300\r\n\r\n" +
                         path_line("ONE.NSX") + "\tELEVENCHARS: CITY+CUSTNO\r\n\t  NSX\r\n\t  FOR ACTIVE\r\n\r\n" +
                         path_line("MULTI.NTX") +
                         "\tCUSTNO: CUSTNO\r\n\t  NTX\r\n"
                         "\tNAMES: LASTNAME+FIRSTNAME\r\n\t  NTX, unique\r\n\t  FOR ACTIVE\r\n"
                         "\tAMOUNT: AMOUNT\r\n\t  NTX, descending\r\n\r\n" +
                         path_line("HB64.NSX") +
                         "\tCUSTNO: CUSTNO\r\n\t  NSX, large file\r\n"
                         "\tCITY: UPPER(CITY)\r\n\t  NSX, large file, unique, descending\r\n\t  FOR ACTIVE\r\n\r\n" +
                         path_line("PAGE4K.CDX") +
                         "\tNAMES: LASTNAME+FIRSTNAME+CUSTNO\r\n\t  CDX, large file, pages of 4096 bytes\r\n"
                         "\tACT: CUSTNO\r\n\t  CDX, large file, pages of 4096 bytes, unique, descending\r\n"
                         "\t  FOR ACTIVE\r\n\r\n");
}

TEST_F(engine_forms, stored_bytes_above_7f_are_shown_as_stored_and_given_as_latin_1_in_json) {
    // Code page 850's u-umlaut, 81h: shown as the byte, a-z upper-cased.
    EXPECT_EQ(keylist_run({"NATIONAL.NTX"}).out, entry(dos, "NATIONAL.NTX", "IIF(CITY=\"Z\x81RICH\",\"Z\",CITY)"));
    auto r = keylist_run({"--json", "NATIONAL.NTX"});
    // JSON keeps the stored lower case, "rich", which the DOS form upper-cases. Byte 81h becomes
    // the code point of the same value, and the quotes inside the key are escaped.
    EXPECT_NE(r.out.find(",\"key\":\"IIF(CITY=\\\"Z\\u0081rich\\\",\\\"Z\\\",CITY)\","), std::string::npos) << r.out;
}

TEST_F(engine_forms, a_control_byte_ends_a_stored_text_in_the_dos_form_and_is_escaped_in_json) {
    // SIX.CDX: the first tag's header at 1536 keeps its key, CUSTNO, at the
    // pool's start, 7 bytes with its NUL.
    std::string cdx = patched(engine_file("cdx/SIX.CDX"), 1536 + 512, "CUST\nNO"s);
    // The seven new bytes also cover the old NUL, yet the key must still end after NO in the JSON
    // below.
    write_file(dir / "CTRL.CDX", cdx);
    // The escape is the single byte 01h, because the L after it is no hexadecimal digit.
    write_file(dir / "CTRL.IDX", patched(format_file("LASTNAME.IDX"), 512, "UPPER(\x01LASTNAME)"s));
    // CUSTOMER.MDX: the first tag's header at page 4, its key at 24.
    write_file(dir / "CTRL.MDX", patched(format_file("CUSTOMER.MDX"), 2048 + 24, "LAST\nNAME"));
    auto r = keylist_run({"--long", "CTRL.MDX", "CTRL.IDX", "CTRL.CDX"});
    // Only the patched text is cut short. The tags after it and the FOR lines still appear in
    // full.
    EXPECT_EQ(r.out, path_line("CTRL.CDX") +
                         "\tCUSTNO: CUST\r\n\t  CDX\r\n"
                         "\tFORCITY: UPPER(CITY)\r\n\t  CDX, unique, descending\r\n\t  FOR ACTIVE\r\n"
                         "\tBIRTH: BIRTH\r\n\t  CDX\r\n\r\n" +
                         path_line("CTRL.IDX") + "\tUPPER(\r\n\t  IDX, compact\r\n\t  FOR CITY = \"Paris\"\r\n\r\n" +
                         path_line("CTRL.MDX") +
                         "\tNAMES: LAST\r\n\t  MDX, table CUSTOMER\r\n"
                         "\tBIGCITY: UPPER(CITY)\r\n\t  MDX, table CUSTOMER, unique\r\n\t  FOR AMOUNT > 100\r\n"
                         "\tAMT: AMOUNT\r\n\t  MDX, table CUSTOMER, descending\r\n\r\n");
    r = keylist_run({"--json", "CTRL.MDX", "CTRL.IDX", "CTRL.CDX"});
    // The patch is nine bytes long and covers the first nine of the stored key, so the FIRSTNAME
    // that followed them now joins on directly.
    EXPECT_NE(r.out.find("\"key\":\"LAST\\u000aNAMEFIRSTNAME\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"key\":\"CUST\\u000aNO\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"key\":\"UPPER(\\u0001LASTNAME)\""), std::string::npos) << r.out;
}

TEST_F(engine_forms, an_ndx_whose_root_block_lies_past_the_end_of_the_file_is_probed) {
    // A header cut from a longer file: root block 5 of 10, in 1,024 bytes.
    std::string cut = patched(index_data("CUST.NDX"), 0, "\x05\0\0\0\x0a\0\0\0"s);
    // Blocks are 512 bytes, so block 5 would start at byte 2560 while the file ends at 1024.
    write_file(dir / "CUT.NDX", cut);
    // The unpatched file runs beside it to show that the same header is recognised as NDX when its
    // root block is in the file.
    copy_index("CUST.NDX", dir / "CUST.NDX");
    EXPECT_EQ(keylist_run({"--long", "CUT.NDX", "CUST.NDX"}).out,
              path_line("CUST.NDX") + "\tCUSTNO\r\n\t  NDX\r\n\r\n" +
                  entry(dos, "CUT.NDX", "CUSTNO\r\n\t  format not recognised: key text probed at offsets 10, 22, 24"));
}

TEST_F(engine_forms, a_header_with_a_formats_marks_that_fails_its_checks_says_why) {
    // Each case spoils one header field and leaves the format's other marks alone. The four bytes
    // put into the NTX and CDX headers are little-endian for 1,048,576, a root far past the end of
    // the file; the NSX patch sets a tag count of 0.
    struct {
        const char* name;
        // A std::string and not a char pointer, because the file's bytes include NULs.
        std::string bytes;
        const char* key;  // as the probe finds it
        const char* format;
        const char* check;
    } cases[] = {
        {"ROOT.NTX", patched(engine_file("ntx/CUSTNO.NTX"), 4, "\0\0\x10\0"s), "CUSTNO", "NTX",
         "its root page lies outside the file"},
        {"ROOT.CDX", patched(engine_file("cdx/SIX.CDX"), 0, "\0\0\x10\0"s), "HB", "CDX",
         "its root node lies outside the file"},
        {"PAGE.IDX", patched(format_file("LASTNAME.IDX"), 18, "\0\x03"s), "", "IDX",
         "its page length is not 512 to 8192 bytes"},
        {"ENTRY.MDX", patched(format_file("CUSTOMER.MDX"), 26, "\x10"), "ER", "MDX", "its tag entry length is not 32"},
        {"NONE.NSX", patched(engine_file("nsx/ONE.NSX"), 2, "\0\0"s), "ARS", "NSX", "its tag count is not 1 to 50"},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, c.bytes);
        auto r = keylist_run({"--long", c.name});
        // The probe takes whatever text lies at its fixed offsets, so the key shown may be a
        // fragment such as "HB" or "ARS", or empty as for PAGE.IDX. The line with the failed check
        // comes after it.
        EXPECT_EQ(r.out, path_line(c.name) + "\t" + c.key +
                             "\r\n\t  format not recognised: key text probed at offsets 10, 22, 24\r\n"
                             "\t  resembles " + c.format + ", but " + c.check + "\r\n\r\n")
            << c.name;
        r = keylist_run({"--json", c.name});
        // format stays null even though a resemblance was found: a header that fails a check is
        // not reported as that format.
        EXPECT_NE(r.out.find(std::string(",\"format\":null,") + "\"tag\":null,\"key\":\"" + c.key + "\","),
                  std::string::npos) << r.out;
        // The closing brace and line end are part of the search, so these two fields must be the
        // last of the record.
        EXPECT_NE(r.out.find(std::string(",\"resembles\":\"") + c.format + "\",\"failed_check\":\"" + c.check + "\"}\n"),
                  std::string::npos) << r.out;
    }
    // A header without any format's marks says nothing more.
    write_file(dir / "PLAIN.NTX", std::string(22, '\0') + "KEY" + std::string(40, '\0'));
    EXPECT_EQ(keylist_run({"--long", "PLAIN.NTX"}).out,
              entry(dos, "PLAIN.NTX", "KEY\r\n\t  format not recognised: key text probed at offsets 10, 22, 24"));
}

}  // namespace
