// keylist on the index files of every xBase format: the DOS entries, the
// long form and JSON lines, byte for byte; the large NTX whose free-page
// pointer holds a letter; broken headers; and a cross-check against Perl's
// XBase::Index.
#include "header_bytes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

// Copies a file byte for byte out of the formats fixture folder, so that a test may patch or list
// its own copy and the stored one stays as it is.
void copy_format(const std::string& name, const std::string& to) {
    write_file(to, read_file(std::string(TEST_DATA_DIR) + "/formats/" + name));
}

// Every test gets a new fixture object, hence a fresh folder holding these eight index files.
// Tests that need a damaged or odd file add it beside them, so a pattern such as *.NTX also picks
// up what the test itself has written.
class keylist_formats : public ::testing::Test {
protected:
    temp_dir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // reads dir.path().
    std::string dos = dos_upper(dir.path());

    void SetUp() override {
        for (const char* f : {"CUSTOMER.MDX", "ORDERS.MDX", "CLIENTS.CDX", "MANYTAGS.CDX", "LASTNAME.IDX", "CUSTNO.IDX"})
            copy_format(f, dir / f);
        for (const char* f : {"CUST.NTX", "CITY.NDX"}) copy_index(f, dir / f);
    }
    // Runs the program inside the temporary folder, which is why tests can pass bare names and
    // patterns and still expect full paths in the output.
    run_result keylist_run(const std::vector<std::string>& args, const std::string& input = {}) {
        return run(keylist_bin(), args, dir.path(), input);
    }
    // The heading of an entry whose tag or detail lines the test spells out itself. It ends after
    // the first CR LF, so the expected text has to add the lines and the closing blank line;
    // entry() is used where one key makes up the whole entry.
    std::string path_line(const std::string& name) { return dos + "\\" + name + ":\r\n"; }
};

TEST_F(keylist_formats, every_format_by_its_structure_in_the_dos_form) {
    // The arguments are listed last first: *.MDX opens the output and *.NTX closes it. Within one
    // pattern the names ascend, CUSTNO.IDX before LASTNAME.IDX. The other expectations in this
    // file follow the same order.
    auto r = keylist_run({"*.NTX", "*.NDX", "*.IDX", "*.CDX", "*.MDX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string many;
    // MANYTAGS.CDX holds T01 to T60. The two-digit padding makes the numeric order of this loop
    // the alphabetical one too. A line takes 22 characters, well inside the buffer.
    for (int i = 1; i <= 60; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "\tT%02d: FIELD%02d+CUSTNO\r\n", i, i);
        many += line;
    }
    // The CDX tags are expected in alphabetical order, but those of CUSTOMER.MDX as NAMES,
    // BIGCITY, AMT, so sorting the tags of every format alike would break this. Files with a
    // single key show it without a tag name.
    EXPECT_EQ(r.out, path_line("CUSTOMER.MDX") +
                         "\tNAMES: LASTNAME+FIRSTNAME\r\n\tBIGCITY: UPPER(CITY)\r\n\tAMT: AMOUNT\r\n\r\n" +
                         path_line("ORDERS.MDX") + "\tCUSTNO: CUSTNO\r\n\tBYDATE: DTOS(BIRTH)+CUSTNO\r\n\r\n" +
                         path_line("CLIENTS.CDX") +
                         "\tACTIVE: CUSTNO\r\n\tBYAMOUNT: AMOUNT\r\n\tCUSTNO: CUSTNO\r\n"
                         "\tNAME: UPPER(LASTNAME+FIRSTNAME)\r\n\r\n" +
                         path_line("MANYTAGS.CDX") + many + "\r\n" + entry(dos, "CUSTNO.IDX", "CUSTNO") +
                         entry(dos, "LASTNAME.IDX", "UPPER(LASTNAME)") + entry(dos, "CITY.NDX", "CITY+LASTNAME") +
                         entry(dos, "CUST.NTX", "CUSTNO"));
}

TEST_F(keylist_formats, the_long_form_shows_what_the_header_says_of_each_key) {
    // These 31 bytes reach past each of the probed offsets 10, 22 and 24 and hold zero there. The
    // file is therefore listed with an empty key instead of being refused, as the four-byte file
    // of a later test is.
    write_file(dir / "ODD.NTX", std::string(30, '\0') + "x");
    auto r = keylist_run({"--long", "CUSTOMER.MDX", "CLIENTS.CDX", "LASTNAME.IDX", "CUSTNO.IDX", "CUST.NTX", "ODD.NTX"});
    // Details stand two blanks deeper than the key they belong to, with the FOR condition on a
    // line of its own. The key of CUST.NTX appears in capitals here though the JSON test expects
    // custno, while the condition keeps its mixed case, "Paris".
    EXPECT_EQ(r.out, entry(dos, "ODD.NTX", "\r\n\t  format not recognised: key text probed at offsets 10, 22, 24") +
                         path_line("CUST.NTX") + "\tCUSTNO\r\n\t  NTX\r\n\r\n" + path_line("CUSTNO.IDX") +
                         "\tCUSTNO\r\n\t  IDX, not compact, unique\r\n\r\n" + path_line("LASTNAME.IDX") +
                         "\tUPPER(LASTNAME)\r\n\t  IDX, compact\r\n\t  FOR CITY = \"Paris\"\r\n\r\n" +
                         path_line("CLIENTS.CDX") +
                         "\tACTIVE: CUSTNO\r\n\t  CDX\r\n\t  FOR !DELETED()\r\n"
                         "\tBYAMOUNT: AMOUNT\r\n\t  CDX, descending\r\n"
                         "\tCUSTNO: CUSTNO\r\n\t  CDX, unique\r\n"
                         "\tNAME: UPPER(LASTNAME+FIRSTNAME)\r\n\t  CDX\r\n\r\n" +
                         path_line("CUSTOMER.MDX") +
                         "\tNAMES: LASTNAME+FIRSTNAME\r\n\t  MDX, table CUSTOMER\r\n"
                         "\tBIGCITY: UPPER(CITY)\r\n\t  MDX, table CUSTOMER, unique\r\n\t  FOR AMOUNT > 100\r\n"
                         "\tAMT: AMOUNT\r\n\t  MDX, table CUSTOMER, descending\r\n\r\n");
    // The short option has to give the same text as --long.
    EXPECT_EQ(keylist_run({"-l", "CUST.NTX"}).out, path_line("CUST.NTX") + "\tCUSTNO\r\n\t  NTX\r\n\r\n");
}

// Builds one expected line by plain joining, without escaping anything: callers pass texts that
// are already escaped for JSON. Path, dos and key are quoted in every case, so a missing key is an
// empty string and not null. The line ends in LF alone, unlike the DOS form.
std::string json_line(const std::string& path, const std::string& dos, const std::string& format,
                      const std::string& tag, const std::string& key, const std::string& for_condition,
                      bool unique, bool descending, const std::string& table) {
    // The word null passed as an argument stands for JSON's null and stays bare; any other text
    // gets quotes, so NTX becomes "NTX".
    auto text = [](const std::string& s) { return s == "null" ? s : "\"" + s + "\""; };
    return "{\"path\":\"" + path + "\",\"dos\":\"" + dos + "\",\"format\":" + text(format) + ",\"tag\":" + text(tag) +
           ",\"key\":\"" + key + "\",\"for\":" + text(for_condition) + ",\"unique\":" + (unique ? "true" : "false") +
           ",\"descending\":" + (descending ? "true" : "false") + ",\"table\":" + text(table) +
           ",\"resembles\":null,\"failed_check\":null}\n";
}

TEST_F(keylist_formats, json_lines_one_per_key_with_what_the_header_stores) {
    write_file(dir / "ODD.NTX", std::string(30, '\0') + "x");
    auto r = keylist_run({"--json", "CUSTOMER.MDX", "CLIENTS.CDX", "LASTNAME.IDX", "CUST.NTX", "ODD.NTX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string d;
    // Doubles each backslash, as JSON requires: C:\TMP turns into C:\\TMP. The lambda below joins
    // the file name with an escaped backslash for the same reason.
    for (char c : dos) {
        if (c == '\\') d += '\\';
        d += c;
    }
    auto line = [&](const std::string& name, const std::string& format, const std::string& tag, const std::string& key,
                    const std::string& for_condition, bool unique, bool descending, const std::string& table) {
        return json_line(dir / name, d + "\\\\" + name, format, tag, key, for_condition, unique, descending, table);
    };
    // A file with several tags gives one line per key, each repeating the path. The unrecognised
    // ODD.NTX still gets its line, with a null format and an empty key, and leaves the exit status
    // at 0.
    EXPECT_EQ(r.out, line("ODD.NTX", "null", "null", "", "null", false, false, "null") +
                         line("CUST.NTX", "NTX", "null", "custno", "null", false, false, "null") +
                         line("LASTNAME.IDX", "IDX", "null", "UPPER(LASTNAME)", "CITY = \\\"Paris\\\"", false, false, "null") +
                         line("CLIENTS.CDX", "CDX", "ACTIVE", "CUSTNO", "!DELETED()", false, false, "null") +
                         line("CLIENTS.CDX", "CDX", "BYAMOUNT", "AMOUNT", "null", false, true, "null") +
                         line("CLIENTS.CDX", "CDX", "CUSTNO", "CUSTNO", "null", true, false, "null") +
                         line("CLIENTS.CDX", "CDX", "NAME", "UPPER(LASTNAME+FIRSTNAME)", "null", false, false, "null") +
                         line("CUSTOMER.MDX", "MDX", "NAMES", "LASTNAME+FIRSTNAME", "null", false, false, "CUSTOMER") +
                         line("CUSTOMER.MDX", "MDX", "BIGCITY", "UPPER(CITY)", "AMOUNT > 100", true, false, "CUSTOMER") +
                         line("CUSTOMER.MDX", "MDX", "AMT", "AMOUNT", "null", false, true, "CUSTOMER"));
}

TEST_F(keylist_formats, json_is_valid_for_any_bytes_and_reports_trouble_on_standard_error) {
    // A name and keys with bytes that are no UTF-8, quotes and controls.
    // Stored texts keep every byte, each above 7Fh written as \u0080 to
    // \u00ff whether or not it would pass for UTF-8; a host path that is
    // not valid UTF-8 is given in base64 as path_bytes (and dos_bytes), so
    // that it is never the text of another file (here the one whose name is
    // that text in UTF-8).
    std::string odd = index_data("CUST.NDX");
    // The key expression of an NDX starts at offset 24. Ten bytes replace ten, so nothing after
    // them moves; the s suffix keeps the final zero in the string, which ends the key after nine
    // bytes.
    odd.replace(24, 10, "A\"B\\\x7f\xe9\xc3\xa9\xff\0"s);
    write_file(dir / "\xe9t\xc3\xa9.ndx", odd);
    copy_index("CUST.NDX", dir / "\xc3\xa9t\xc3\xa9.ndx");
    std::string idx = read_file(dir / "LASTNAME.IDX");
    // Fifteen bytes, exactly the length of UPPER(LASTNAME), go over the key at 512, so the
    // terminator and the texts behind it stay in place. ED A0 80 would encode a surrogate, which
    // UTF-8 forbids.
    idx.replace(512, 15, "A\"B\\\x01\xe9\xc3\xa9\xff\xed\xa0\x80xxx");
    write_file(dir / "ODD.IDX", idx);
    write_file(dir / "SHORT.NTX", "tiny");
    // No prompt, *.NTX when there is no pattern, and no pause with /P.
    auto r = keylist_run({"--json", "/P"});
    // One refused file makes the status 1 but does not stop the run: the key of CUST.NTX must
    // still come out. The message goes to standard error, without the bell the DOS form has, so
    // that standard output holds nothing but JSON.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keylist: Invalid index file format: " + dos + "\\SHORT.NTX\n");
    EXPECT_EQ(r.out.find("Please enter"), std::string::npos);
    EXPECT_NE(r.out.find("\"key\":\"custno\""), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);

    // The missing folder is the last argument and so is handled first; the other two must be
    // listed all the same. The lower-case pattern also has to find CITY.NDX.
    r = keylist_run({"--json", "*.ndx", "ODD.IDX", "NOWHERE\\*.X"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keylist: Path not found: C:NOWHERE\n");
    EXPECT_EQ(r.out.find("\\u00e9t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"path\":\"" + dir.path() + "/\xc3\xa9t\xc3\xa9.ndx\",\"dos\":\""), std::string::npos) << r.out;
    // 7Fh stays a raw byte, because JSON demands escapes only below 20h. C3 A9 becomes two
    // escapes, not one letter.
    EXPECT_NE(r.out.find("\"format\":\"NDX\",\"tag\":null,\"key\":\"A\\\"B\\\\\x7f\\u00e9\\u00c3\\u00a9\\u00ff\""),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"key\":\"A\\\"B\\\\\\u0001\\u00e9\\u00c3\\u00a9\\u00ff\\u00ed\\u00a0\\u0080xxx\""),
              std::string::npos) << r.out;
    // Every line is strict JSON (UTF-8, no raw controls); each names its
    // file by path or by path_bytes, whose base64 (read by Perl's
    // MIME::Base64) gives the name's own bytes.
    write_file(dir / "out.json", r.out);
    // Perl runs the script once per line, and decode dies on a malformed one, which shows as a
    // non-zero status. A DOS name is printed only where the dos field is absent, so the last row
    // carries the name twice. The closing 4 is the number of lines.
    auto check = run("perl", {"-MJSON::PP", "-MMIME::Base64", "-MEncode", "-ne",
                              "$j = JSON::PP->new->utf8->decode($_); $n++;"
                              " print exists $j->{path} ? 'text ' : 'bytes ', "
                              " exists $j->{path} ? Encode::encode_utf8($j->{path} =~ s{.*/}{}r) : decode_base64($j->{path_bytes}) =~ s{.*/}{}r,"
                              " exists $j->{dos} ? '' : ' ' . (decode_base64($j->{dos_bytes}) =~ s{.*\\\\}{}r), \"\\n\";"
                              " END { print $n }",
                              dir / "out.json"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "text ODD.IDX\ntext CITY.NDX\ntext \xc3\xa9t\xc3\xa9.ndx\nbytes \xe9t\xc3\xa9.ndx \xe9t\xc3\xa9.ndx\n4")
        << check.out;
}

TEST_F(keylist_formats, an_ntx_past_4_mib_with_a_letter_in_its_free_page_pointer) {
    // The real header, its first free page at 4.44 MiB, the file extended
    // past it (sparse): offset 10 holds 'G'.
    std::string ntx = index_data("NAMES.NTX");
    // 0x00470000 is 4653056, a multiple of 1024. Stored low byte first it reads 00 00 47 00 from
    // offset 8, which puts 47h, the letter G, at offset 10. That is one of the offsets probed in
    // unrecognised files, so the header has to be recognised before any probing.
    const std::uint32_t free = 0x00470000;
    std::memcpy(&ntx[8], &free, 4);
    write_file(dir / "BIG.NTX", ntx);
    // Makes the file 5243904 bytes long, 5121 whole pages of 1024, so the free-page pointer lies
    // inside it.
    ASSERT_EQ(truncate((dir / "BIG.NTX").c_str(), (5LL << 20) + 1024), 0);
    auto r = keylist_run({"BIG.NTX"});
    EXPECT_EQ(r.out, entry(dos, "BIG.NTX", "LASTNAME+FIRSTNAME"));
}

TEST_F(keylist_formats, broken_structures_are_reported_and_the_listing_goes_on) {
    std::string cdx = read_file(dir / "CLIENTS.CDX");
    cdx[1024 + 23] = 9;  // the directory leaf's entry size
    write_file(dir / "BROKEN.CDX", cdx);
    std::string looped = read_file(dir / "MANYTAGS.CDX");
    // The root page starts at 1024. After its 12-byte header come a 10-byte tag name and a 4-byte
    // record number, so the child pointer is at 1036 + 14. It is stored high byte first: 00 00 04
    // 00 is 1024. Without the s suffix the text would end at its first zero.
    looped.replace(1036 + 14, 4, "\0\0\x04\0"s);  // the root's first child is the root
    write_file(dir / "LOOPED.CDX", looped);
    auto r = keylist_run({"B*.CDX", "L*.CDX", "C*.CDX"});
    // In the DOS form the messages stand in the listing itself, each in the place its file would
    // have had. The intact CLIENTS.CDX comes first only because its pattern was given last.
    EXPECT_EQ(r.out, path_line("CLIENTS.CDX") +
                         "\tACTIVE: CUSTNO\r\n\tBYAMOUNT: AMOUNT\r\n\tCUSTNO: CUSTNO\r\n"
                         "\tNAME: UPPER(LASTNAME+FIRSTNAME)\r\n\r\n"
                         "\aInvalid index file format:  " + dos + "\\LOOPED.CDX\r\n\r\n"
                         "\aInvalid index file format:  " + dos + "\\BROKEN.CDX\r\n\r\n");
}

TEST_F(keylist_formats, a_multi_tag_file_without_tags_and_paging_by_entries) {
    std::string mdx = read_file(dir / "CUSTOMER.MDX");
    mdx[28] = 0;  // no tag in use
    write_file(dir / "EMPTY.MDX", mdx);
    // No tags is not an error: the entry looks like that of a one-key file whose key is empty.
    EXPECT_EQ(keylist_run({"EMPTY.MDX"}).out, entry(dos, "EMPTY.MDX", ""));
    // /P counts entries, not tag lines: eight multi-tag files, one pause.
    temp_dir many;
    for (int i = 1; i <= 8; ++i) copy_format("CLIENTS.CDX", many / testsupport::cat("C", std::to_string(i), ".CDX"));
    // Each file has four tags, so counting tag lines would give 32 and pause far earlier. The
    // pause must fall after the seventh entry, with C8.CDX alone behind it. The x is the key that
    // answers it.
    auto r = run(keylist_bin(), {"*.CDX", "/P"}, many.path(), "x");
    std::size_t entries = 0;
    // Moving on by one after each hit keeps find from returning the same entry for ever.
    for (std::size_t at = 0; (at = r.out.find(".CDX:\r\n", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 8u);
    std::size_t pause = r.out.find("Press any key to continue...");
    ASSERT_NE(pause, std::string::npos);
    EXPECT_EQ(r.out.find("Press any key", pause + 1), std::string::npos);
    EXPECT_NE(r.out.find("C8.CDX", pause), std::string::npos);
    EXPECT_EQ(r.out.find("C7.CDX", pause), std::string::npos);
}

TEST(xbase_cross_check, keylist_agrees_with_perls_xbase_index) {
    // Loading the module in an empty script is the test for its presence; without it the check is
    // skipped, not failed.
    if (run("perl", {"-MXBase::Index", "-e", "1"}, "/").status != 0)
        GTEST_SKIP() << "Perl's XBase::Index is not installed (Debian package libdbd-xbase-perl)";
    temp_dir dir;
    std::vector<std::string> files;
    for (const char* f : {"CLIENTS.CDX", "MANYTAGS.CDX"}) {
        copy_format(f, dir / f);
        files.push_back(dir / f);
    }
    for (const char* f : {"CUST.NTX", "NAMES.NTX", "lower.ntx", "AMT.NTX", "LONGKEY.NTX", "CUST.NDX", "NAMES.NDX", "CITY.NDX"}) {
        copy_index(f, dir / f);
        files.push_back(dir / f);
    }
    // The engine's index files that XBase::Index reads; the others skipped,
    // saying why; the tables beside them left out.
    std::size_t skipped = 0;
    for (const char* sub : {"ntx", "cdx", "nsx", "ext"}) {
        std::string from = std::string(TEST_DATA_DIR) + "/engine/" + sub;
        for (const auto& e : std::filesystem::directory_iterator(from)) {
            std::string name = e.path().filename().string();
            std::string ext = name.substr(name.size() - 3);
            // The cast to unsigned char matters because toupper is undefined for negative values
            // other than EOF.
            for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (ext == "DBF") continue;
            std::string bytes = read_file(e.path().string());
            unsigned signature = header_bytes(bytes).u16(0);
            // An NTX key starts at offset 22 and fills up to 256 bytes. Going through c_str() cuts
            // it at the first zero, so blanks in leftover bytes behind the key do not count as
            // part of it.
            std::string ntx_key = bytes.substr(22, 256).c_str();
            const char* why = nullptr;
            // The first reason that applies is kept; a file for which why stays null goes into the
            // comparison.
            if (ext == "NSX") why = "XBase::Index does not read NSX files";
            else if (ext == "NTX" && signature != 3 && signature != 6) why = "XBase::Index refuses NTX signatures other than 3 and 6";
            else if (ext == "NTX" && ntx_key.find(' ') != std::string::npos) why = "XBase::Index ends an NTX key at its first blank";
            else if (ext == "CDX" && bytes[15] == '\x21') why = "XBase::Index finds no tags in large-variant CDX files";
            if (why) {
                std::cout << "skipped " << sub << "/" << name << ": " << why << "\n";
                ++skipped;
                continue;
            }
            // The folder name in front keeps files of the same name apart, both between the
            // engine's folders and from the copies made above.
            std::string to = dir / (std::string(sub) + "-" + name);
            write_file(to, bytes);
            files.push_back(to);
        }
    }
    // An exact count, so that a changed fixture or skip rule cannot quietly shrink the comparison.
    EXPECT_EQ(skipped, 21u);
    std::vector<std::string> args{"--json"};
    for (const auto& f : files) args.push_back(f);
    auto listed = run(keylist_bin(), args, dir.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    write_file(dir / "listed.json", listed.out);
    std::vector<std::string> check{std::string(TEST_SOURCE_DIR) + "/xbase_cross_check.pl", dir / "listed.json"};
    check.insert(check.end(), files.begin(), files.end());
    auto r = run("perl", check, dir.path());
    // The total adds up as 64 + 8 + 153 + 21 = 246.
    EXPECT_EQ(r.status, 0) << r.err;
    // 4 + 60 tags and 8 single-key files of our own; of the engine's, 153
    // tags in 8 CDX files and 21 NTX files.
    EXPECT_EQ(r.out, "checked 246 keys\n");
}

}  // namespace
