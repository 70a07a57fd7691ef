// The table (DBF) reader: the headers the engines wrote, headers that lie,
// each field type's values, and records read in large sequential reads.
#include "dbf.h"
#include "support.h"
#include "xbase_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::padded;

std::string fixture(const std::string& name) { return testsupport::read_file(std::string(TEST_DATA_DIR) + "/" + name); }

// Writes each field as name:type, length.decimals@offset and a blank, such as "AMOUNT:N12.2@64 ",
// so one comparison covers the whole layout. Offsets count from the start of the record, where
// byte 0 is the deletion flag, so the first field is at 1.
std::string fields_of(const dbf_header& h) {
    std::string s;
    for (const auto& f : h.fields)
        s += f.name + ":" + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals) + "@" + std::to_string(f.offset) + " ";
    return s;
}

TEST(dbf, reads_the_headers_the_engines_wrote) {
    std::string people = fixture("engine/ntx/PEOPLE.DBF");
    auto r = read_dbf_header(people, people.size());
    ASSERT_EQ(r.outcome, dbf_outcome::table) << r.failed;
    EXPECT_EQ(r.header.version, 3u);
    EXPECT_EQ(r.header.records, 500u);
    EXPECT_EQ(r.header.header_length, 322u);
    // The nine field lengths add up to 90, and the deletion flag makes 91.
    EXPECT_EQ(r.header.record_length, 91u);
    EXPECT_EQ(fields_of(r.header), "CUSTNO:C8.0@1 LASTNAME:C20.0@9 FIRSTNAME:C15.0@29 CITY:C20.0@44 AMOUNT:N12.2@64 "
                                   "BIRTH:D8.0@76 ACTIVE:L1.0@84 QTY:N5.0@85 KEEP:L1.0@90 ");
    // Record numbers start at 1, so record n begins at header_length + (n - 1) * record_length;
    // record 500 is at 322 + 499 * 91 = 45731.
    EXPECT_EQ(r.header.record_offset(1), 322u);
    EXPECT_EQ(r.header.record_offset(500), 322u + 499 * 91);
    // Names are found without regard to case, but only whole: "LAST" doesn't match LASTNAME.
    ASSERT_TRUE(r.header.field("lastName"));
    EXPECT_EQ(r.header.field("lastName")->offset, 9u);
    EXPECT_EQ(r.header.field("LAST"), nullptr);

    // dBASE IV with its production-index flag; an empty table without the
    // end-of-file byte.
    std::string mbasic = fixture("xbase64/MBASIC.DBF");
    r = read_dbf_header(mbasic, mbasic.size());
    ASSERT_EQ(r.outcome, dbf_outcome::table) << r.failed;
    EXPECT_EQ(fields_of(r.header), "LASTNAME:C20.0@1 FIRSTNAME:C15.0@21 CITY:C20.0@36 CUSTNO:C8.0@56 AMOUNT:N10.2@64 BIRTH:D8.0@74 ");
    std::string empty = fixture("xbase64/NEMPTY.DBF");
    r = read_dbf_header(empty, empty.size());
    ASSERT_EQ(r.outcome, dbf_outcome::table) << r.failed;
    EXPECT_EQ(r.header.records, 0u);
}

TEST(dbf, a_c_field_longer_than_255_keeps_its_high_byte_in_the_decimals) {
    // 300 is 1 * 256 + 44, so the length byte alone would say 44. N at offset 301 shows that the
    // full length also moves the fields behind it, and the decimals come back as 0.
    std::string t = testsupport::make_table({{"LONG", 'C', 300, 0}, {"N", 'N', 3, 0}}, {std::string(" ").append(padded("x", 300)).append("  7")});
    auto r = read_dbf_header(t, t.size());
    ASSERT_EQ(r.outcome, dbf_outcome::table) << r.failed;
    EXPECT_EQ(fields_of(r.header), "LONG:C300.0@1 N:N3.0@301 ");
}

// A header as made here, then changed at one place; what the reader says.
struct lie {
    // `what` labels the case in a failure, `at` is the byte offset in the file, `bytes` overwrites
    // as many bytes as it holds, and `failed` is the exact message expected.
    const char* what;
    std::size_t at;
    std::string bytes;
    std::string failed;
};

TEST(dbf, reports_a_header_that_lies) {
    // The offsets below rest on this layout: descriptors of 32 bytes at 32, 64 and 96, the 0Dh at
    // 128, so a header of 129 bytes, and records of 1 + 10 + 20 + 12 = 43 bytes. Changing the
    // fields means working out the cases again.
    const std::string good = testsupport::make_table(
        {{"NAME", 'C', 10, 0}, {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}},
        {std::string(" ").append(padded("a", 10)).append(padded("b", 20)).append("        1.00"),
         std::string(" ").append(padded("c", 10)).append(padded("d", 20)).append("        2.00")});
    // The unchanged table must pass, so that each failure below comes from its one change.
    ASSERT_EQ(read_dbf_header(good, good.size()).outcome, dbf_outcome::table);
    // Numbers are little-endian: "\x60\xEA" is 60000 and "\x2C\x00" is 44. Within a descriptor,
    // byte 16 is the length and byte 17 the decimals, so 64 + 16 is the length of CITY. Values
    // holding a zero byte are given with their size, since a plain literal would end at that byte.
    const std::vector<lie> lies = {
        {"header length below 33", 8, std::string("\x14\x00", 2), "its header length is less than 33"},
        {"header length past the end", 8, std::string("\x60\xEA", 2), "its header length is beyond the end of the file"},
        {"no 0Dh", 128, "X", "its field descriptors do not end in 0Dh inside its header"},
        {"record length", 10, std::string("\x2C\x00", 2), "its record length (44) is not its fields' lengths and the deletion flag (43)"},
        {"record count", 4, std::string("\xE8\x03\x00\x00", 4), "its record count (1000) does not fit the file"},
        {"huge record count", 4, "\xFF\xFF\xFF\xFF", "its record count (4294967295) does not fit the file"},
        {"field length 0", 64 + 16, std::string("\x00", 1), "field 2 (CITY) has length 0"},
        {"decimals", 96 + 17, "\x0B", "field 3 (AMOUNT) has more decimals than its length holds"},
        {"no name", 32, std::string("\x00", 1), "field 1 has no name"},
        {"no fields", 32, "\x0D", "it has no fields"},
        {"dBASE 7", 0, "\x04", "it is a dBASE 7 table, whose fields this reader does not read"},
    };
    for (const auto& l : lies) {
        // Each case starts from a fresh copy, so changes don't add up, and replacing equal counts
        // keeps the file size the same.
        std::string t = good;
        t.replace(l.at, l.bytes.size(), l.bytes);
        auto r = read_dbf_header(t, t.size());
        EXPECT_EQ(r.outcome, dbf_outcome::broken) << l.what;
        EXPECT_EQ(r.failed, l.failed) << l.what;
    }
    EXPECT_EQ(read_dbf_header(good.substr(0, 20), 20).failed, "the file is shorter than a table header");
    // Fewer bytes than the header holds: it asks for the rest.
    auto r = read_dbf_header(std::string_view(good).substr(0, 40), good.size());
    // The first argument is what has been read so far, the second the size of the whole file. 40
    // of 215 bytes is therefore a request for more rather than a broken table, and 129 is 32 + 3 *
    // 32 + 1.
    EXPECT_EQ(r.outcome, dbf_outcome::need_more);
    EXPECT_EQ(r.needed, 129u);
    // A table cut in its records says its count does not fit.
    r = read_dbf_header(std::string_view(good).substr(0, 180), 180);
    // Two records need 129 + 2 * 43 = 215 bytes. Here the file size itself is 180, so reading more
    // can't help and the table is refused.
    EXPECT_EQ(r.failed, "its record count (2) does not fit the file");
}

TEST(dbf, decodes_each_types_values_as_the_engine_reads_them) {
    // Blank text is well formed and counts as 0. Malformed text still gives the number its leading
    // part spells: "  1,5" is 1 and " 12 3" is 12, while "*****" has no such part and gives 0.
    struct number_case {
        const char* text;
        double value;
        bool blank, well_formed;
    };
    for (const auto& c : std::vector<number_case>{
             {"     5202.31", 5202.31, false, true},
             {"    -2286.99", -2286.99, false, true},
             {"  487", 487, false, true},
             {"   .5", 0.5, false, true},
             {"  +12", 12, false, true},
             {"     ", 0, true, true},
             {"", 0, true, true},
             {"  1,5", 1, false, false},
             {"*****", 0, false, false},
             {"    -", 0, false, false},
             {" 12 3", 12, false, false},
         }) {
        dbf_number n = decode_number(c.text);
        EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.blank, c.blank) << c.text;
        EXPECT_EQ(n.well_formed, c.well_formed) << c.text;
    }
    // Blank and malformed dates both decode to day 0, so only the two flags tell them apart. 1900
    // is no leap year, being divisible by 100 but not by 400, so its February 29 is refused while
    // that of 2000 is accepted.
    struct date_case {
        const char* text;
        const char* dtos;  // "" for the empty date
        bool blank, well_formed;
    };
    for (const auto& c : std::vector<date_case>{
             {"19770211", "19770211", false, true},
             {"20000229", "20000229", false, true},
             {"        ", "", true, true},
             {"19000229", "", false, false},
             {"19771301", "", false, false},
             {"1977021x", "", false, false},
             {"1977 2 1", "", false, false},
         }) {
        dbf_date d = decode_date(c.text);
        // dtos(0) gives eight blanks, so day 0 is turned into "" here to match the table.
        EXPECT_EQ(d.julian ? dtos(d.julian) : "", c.dtos) << c.text;
        EXPECT_EQ(d.blank, c.blank) << c.text;
        EXPECT_EQ(d.well_formed, c.well_formed) << c.text;
    }
    EXPECT_EQ(julian_day(2000, 1, 1), 2451545);
    EXPECT_EQ(julian_from_dtos("19770211"), 2443186);
    EXPECT_EQ(dtos(0), "        ");
    for (char c : std::string("TtYy")) EXPECT_EQ(decode_logical(std::string(1, c)), dbf_logical::yes) << c;
    for (char c : std::string("FfNn")) EXPECT_EQ(decode_logical(std::string(1, c)), dbf_logical::no) << c;
    // The three characters are a question mark, a blank and a letter with no logical meaning; none
    // may be taken for false.
    for (char c : std::string("? x")) EXPECT_EQ(decode_logical(std::string(1, c)), dbf_logical::unknown) << c;

    std::string people = fixture("engine/ntx/PEOPLE.DBF");
    dbf_header h = read_dbf_header(people, people.size()).header;
    dbf_record first(std::string_view(people).substr(h.record_offset(1), h.record_length));
    EXPECT_FALSE(first.deleted());
    EXPECT_EQ(first.bytes(*h.field("CUSTNO")), "19286336");
    EXPECT_EQ(decode_number(first.bytes(*h.field("AMOUNT"))).value, 5202.31);
    EXPECT_EQ(dtos(decode_date(first.bytes(*h.field("BIRTH"))).julian), "19770211");
    EXPECT_EQ(decode_logical(first.bytes(*h.field("ACTIVE"))), dbf_logical::no);
    EXPECT_TRUE(dbf_record("*abc").deleted());
    // Every field of a record by its type.
    std::string typed;
    for (const auto& f : h.fields) {
        // The type letter of the value tells which member to read: number, date, logical, or the
        // raw bytes for the rest.
        dbf_value v = decode_field(f, first);
        typed += f.name + "=";
        switch (v.type) {
        case 'N': {
            // The number is written back with the field's own width and decimals, then its leading
            // blanks are cut. There must be some other character in it, as substr throws when none
            // is found.
            std::string n = str_text(v.number.value, static_cast<int>(f.length), static_cast<int>(f.decimals));
            typed += n.substr(n.find_first_not_of(' '));
            break;
        }
        case 'D': typed += dtos(v.date.julian); break;
        case 'L': typed += v.logical == dbf_logical::yes ? "T" : v.logical == dbf_logical::no ? "F" : "?"; break;
        // Quotes make the trailing blanks visible: character values keep their padding to the full
        // field width.
        default: typed.append("'").append(v.bytes).append("'");
        }
        typed += " ";
    }
    EXPECT_EQ(typed, "CUSTNO='19286336' LASTNAME='Moore               ' FIRSTNAME='Fay            ' "
                     "CITY='Warsaw              ' AMOUNT=5202.31 BIRTH=19770211 ACTIVE=F QTY=234 KEEP=T ");
}

// The table's bytes through a fill that counts its calls and bytes, and
// gives at most `most` bytes a call.
struct counted_file {
    // The function from fill() holds a pointer to this object, so the object must outlive it.
    // Members are read at each call, which lets a test change `most`, `fail` or `bytes` between
    // scans.
    std::string bytes;
    std::size_t calls = 0, given = 0, most = SIZE_MAX;
    bool fail = false;
    dbf_fill fill() {
        return [this](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
            ++calls;
            // A failing call is still counted and returns -1; the end of the file is told apart
            // from it by 0.
            if (fail) return -1;
            if (offset >= bytes.size()) return 0;
            // The smallest of what was asked, what is left and `most` is given, so a call may
            // return less than asked without being at the end.
            std::size_t n = std::min({count, bytes.size() - static_cast<std::size_t>(offset), most});
            std::memcpy(buffer, bytes.data() + offset, n);
            given += n;
            return static_cast<long long>(n);
        };
    }
};

TEST(dbf, reads_records_in_large_reads_each_once) {
    counted_file file{fixture("engine/ntx/PEOPLE.DBF")};
    dbf_header h = read_dbf_header(file.bytes, file.bytes.size()).header;
    std::vector<char> buffer;
    std::uint32_t next = 1;
    bool in_order = true;
    auto r = scan_records(h, 1, h.records, file.fill(), buffer, [&](std::uint32_t recno, const dbf_record& rec) {
        // Each record must carry the next number and equal the bytes cut straight from the file.
        // Once a check fails, && stops evaluating, so `next` stays put and the result remains
        // false.
        in_order = in_order && recno == next++ &&
                   rec.all() == std::string_view(file.bytes).substr(h.record_offset(recno), h.record_length);
        return true;
    }, 1000);
    EXPECT_EQ(r.status, scan_status::complete);
    EXPECT_EQ(r.records, 500u);
    EXPECT_TRUE(in_order);
    // Ten records a read (910 bytes of the 1000), each byte of them once.
    EXPECT_EQ(file.calls, 50u);
    // 1000 bytes hold ten whole records of 91, so 500 records take 50 reads, and 45500 bytes given
    // in all means that nothing was read twice.
    EXPECT_EQ(file.given, 500u * 91);
    EXPECT_EQ(buffer.size(), 910u);

    // The default blocks: the whole table in one read; a host that gives
    // less than asked is asked again.
    file.calls = file.given = 0;
    file.most = 4000;
    r = scan_records(h, 100, 120, file.fill(), buffer, [](std::uint32_t, const dbf_record&) { return true; });
    // Both ends of the range count: 100 to 120 is 21 records, or 1911 bytes.
    EXPECT_EQ(r.records, 21u);
    EXPECT_EQ(file.given, 21u * 91);
    file.most = SIZE_MAX;

    // Stopped by the caller; a failing host; a file shorter than its count.
    r = scan_records(h, 1, h.records, file.fill(), buffer, [](std::uint32_t recno, const dbf_record&) { return recno < 10; }, 1000);
    EXPECT_EQ(r.status, scan_status::stopped);
    // The record at which the callback returns false has been delivered and is counted: nine
    // returned true, the tenth stopped the scan.
    EXPECT_EQ(r.records, 10u);
    file.fail = true;
    EXPECT_EQ(scan_records(h, 1, 5, file.fill(), buffer, [](std::uint32_t, const dbf_record&) { return true; }).status,
              scan_status::failed);
    file.fail = false;
    // The file now ends 50 bytes into record 250. The header still says 500, so the scan must
    // deliver the 249 whole records and report a short file, not a failed read.
    file.bytes.resize(h.record_offset(250) + 50);
    r = scan_records(h, 1, h.records, file.fill(), buffer, [](std::uint32_t, const dbf_record&) { return true; }, 1000);
    EXPECT_EQ(r.status, scan_status::short_file);
    EXPECT_EQ(r.records, 249u);
}

}  // namespace
