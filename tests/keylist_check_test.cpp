// keylist --check end to end: the sound, stale and broken files with their
// tables get the verdicts they must; every order the engines wrote is
// sound against its own table; crafted damage in each format is named by
// its rule and page; the table is found where the engines find it.
#include "json_reader.h"
#include "fixture_manifest.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace testsupport;
using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string data_dir = TEST_DATA_DIR;

std::string with(std::string b, std::size_t at, const std::string& bytes) {
    b.replace(at, bytes.size(), bytes);
    return b;
}
unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::string le32(unsigned v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

struct checked {
    run_result run;
    std::vector<json> verdicts;  // one per tag, in the entry's order
};

// keylist --check --json in `dir` with these arguments; its verdict objects.
checked check(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--check", "--json"});
    checked c{testsupport::run(keylist_bin(), args, dir), {}};
    std::istringstream lines(c.run.out);
    for (std::string line; std::getline(lines, line);) {
        json j = json::parse(line);
        if (j.has("verdict")) c.verdicts.push_back(j);
    }
    return c;
}

std::vector<std::uint32_t> records_of(const json& verdict, const std::string& kind) {
    std::vector<std::uint32_t> r;
    if (!verdict.has("stale") || !verdict["stale"].has(kind)) return r;
    for (const auto& n : verdict["stale"][kind]["records"].items) r.push_back(static_cast<std::uint32_t>(n.n));
    return r;
}
double count_of(const json& verdict, const std::string& kind) {
    if (!verdict.has("stale") || !verdict["stale"].has(kind)) return 0;
    return verdict["stale"][kind]["count"].n;
}

std::string copy_folder(const std::string& from, const temp_dir& to) {
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file()) write_file(to / e.path().filename().string(), read_file(e.path().string()));
    return to.path();
}

TEST(keylist_check, every_health_file_gets_its_expected_verdict) {
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    std::ifstream expected(data_dir + "/health/expected.jsonl");
    std::size_t files = 0;
    for (std::string line; std::getline(expected, line); ++files) {
        json e = json::parse(line);
        std::string file = e["file"].s, table = e["table"].s;
        // The table is found by the index's base name; the others are named.
        std::vector<std::string> args;
        if (table.substr(0, table.find('.')) != file.substr(0, file.find('.'))) args = {"--table", table};
        args.push_back(file);
        checked c = check(dir.path(), args);
        ASSERT_FALSE(c.verdicts.empty()) << file << "\n" << c.run.out << c.run.err;
        for (const auto& v : c.verdicts) {
            EXPECT_EQ(v["verdict"].s, e["verdict"].s) << file << ": " << c.run.out;
            // The table as opened: its name, or the path --table named.
            if (e["verdict"].s == "broken") continue;
            std::string shown = v["table"].s;
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), table.size())), table) << file;
        }
        EXPECT_EQ(c.run.status, e["verdict"].s == "sound" ? 0 : 1) << file << c.run.err;
    }
    EXPECT_EQ(files, 12u);
}

TEST(keylist_check, a_stale_file_says_how_many_records_of_each_kind_and_the_first_of_them) {
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    auto one = [&](const std::string& file) {
        checked c = check(dir.path(), {file});
        EXPECT_EQ(c.verdicts.size(), 1u) << file;
        return c.verdicts.empty() ? json{} : c.verdicts[0];
    };
    json changed = one("CHANGED.NTX");
    EXPECT_EQ(records_of(changed, "value"), std::vector<std::uint32_t>({17}));
    EXPECT_EQ(changed["stale"].fields.size(), 1u);
    json appended = one("APPENDED.NTX");
    EXPECT_EQ(records_of(appended, "no_key"), std::vector<std::uint32_t>({301, 302, 303, 304, 305}));
    EXPECT_EQ(appended["stale"].fields.size(), 1u);
    json badrec = one("BADREC.NTX");
    EXPECT_EQ(records_of(badrec, "past_end"), std::vector<std::uint32_t>({9999}));
    EXPECT_EQ(count_of(badrec, "no_key"), 1);
    json packed = one("PACKED.NTX");
    EXPECT_EQ(count_of(packed, "past_end"), 10);
    for (auto r : records_of(packed, "past_end")) EXPECT_TRUE(r >= 291 && r <= 300) << r;
    EXPECT_GT(count_of(packed, "value"), 0);
    EXPECT_EQ(records_of(packed, "value").size(), 5u);

    // Every tag of the CDX is stale: the appended records have no key, the
    // changed amount is another key, the changed ACTIVE takes record 100 out
    // of the FOR.
    checked cdx = check(dir.path(), {"STALECDX.CDX"});
    ASSERT_EQ(cdx.verdicts.size(), 3u);
    for (const auto& v : cdx.verdicts) EXPECT_EQ(records_of(v, "no_key"), std::vector<std::uint32_t>({401, 402}));
    EXPECT_EQ(records_of(cdx.verdicts[0], "value"), std::vector<std::uint32_t>{});
    EXPECT_EQ(records_of(cdx.verdicts[1], "value"), std::vector<std::uint32_t>({100}));
    EXPECT_EQ(records_of(cdx.verdicts[2], "excluded"), std::vector<std::uint32_t>({100}));

    // The DOS form says the same in lines below the entry.
    auto text = testsupport::run(keylist_bin(), {"--check", "CHANGED.NTX"}, dir.path());
    EXPECT_NE(text.out.find("\r\n\tstale: 300 keys, depth 2, against CHANGED.DBF\r\n"
                            "\t\tkeys not what the key expression gives for their record now: 1 (record 17)\r\n\r\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.status, 1);
}

using testsupport::tables_of;

TEST(keylist_check, every_order_the_engines_wrote_is_sound_against_its_table) {
    // Except where an engine did not follow dBASE: xbase64 keeps DTOS() of a
    // blank date as a number's digits (its README), so 9 keys of MMIX.MDX's
    // DCUST are not what dBASE gives those records.
    std::size_t orders = 0;
    for (const char* folder : {"engine", "xbase64"}) {
        std::string root = data_dir + "/" + folder;
        for (const auto& [index, table] : tables_of(root)) {
            if (!fs::exists(root + "/" + index)) continue;
            checked c = check(root, {"--table", table, index});
            ASSERT_FALSE(c.verdicts.empty()) << index << c.run.err;
            for (const auto& v : c.verdicts) {
                ++orders;
                std::string tag = v["tag"].kind == json::string ? v["tag"].s : "";
                if (index == "MMIX.MDX" && tag == "DCUST") {
                    EXPECT_EQ(v["verdict"].s, "stale");
                    EXPECT_EQ(count_of(v, "value"), 9);
                    EXPECT_EQ(v["stale"].fields.size(), 1u);
                    continue;
                }
                EXPECT_EQ(v["verdict"].s, "sound") << index << " " << tag << ": " << c.run.out;
                EXPECT_FALSE(v.has("values_unchecked")) << index << " " << tag;
                EXPECT_FALSE(v.has("for_unchecked")) << index << " " << tag;
            }
        }
    }
    EXPECT_GT(orders, 150u);
}

struct damage {
    const char* what;
    const char* folder;      // of the file and its table, under tests/data
    const char* file;
    std::string bytes;
    std::size_t order;       // from 1
    const char* rule;        // the broken rule, or null for a stale tag
    std::uint64_t page;      // broken: where; stale: the record past the end
};

std::vector<damage> damage_cases() {
    std::string ntx = read_file(data_dir + "/health/SOUND.NTX");
    std::string ndx = read_file(data_dir + "/xbase64/NCUST.NDX");
    std::string mdx = read_file(data_dir + "/xbase64/MBASIC.MDX");
    std::string churn = read_file(data_dir + "/engine/cdx/CHURN.CDX");
    std::string clients = read_file(data_dir + "/engine/cdx/CLIENTS.CDX");
    std::string nsx = read_file(data_dir + "/engine/nsx/PEOPLE.NSX");
    // A compact IDX of CHURN.CDX's tag UNQ (its header at 57856) beside
    // CHURN.DBF: that header at the start of the file, its options no
    // longer a compound index's; its pages where the CDX has them.
    std::string idx_header = churn.substr(57856, 1024);
    idx_header[14] = static_cast<char>(idx_header[14] & ~0xc0);
    idx_header[15] = '\x01';
    std::string idx = with(churn, 0, idx_header);
    // SOUND.NTX: its root at 16384, the first leaf at 1024; an entry's
    // offset in its page at 2 + 2i, its child, record and key at +0, +4, +8.
    std::size_t root_entry = 16384 + u16(ntx, 16386), leaf_entry = 1024 + u16(ntx, 1026);
    // PEOPLE.NSX, tag CUSTNO: a branch root at 7168 whose lower page is a
    // leaf; a leaf's first entry at 6, its record number of byte 1's bytes.
    std::size_t nsx_leaf = u32(nsx, 7172);
    unsigned nsx_record_bytes = static_cast<unsigned char>(nsx[nsx_leaf + 1]);
    std::uint64_t nsx_past = (std::uint64_t{1} << (8 * nsx_record_bytes)) - 1;
    return {
        {"NTX page outside", "health", "SOUND.NTX", with(ntx, root_entry, le32(0x7ffffc00)), 1, "a page outside the file", 16384},
        {"NTX loop", "health", "SOUND.NTX", with(ntx, root_entry, le32(16384)), 1, "a page reached twice", 16384},
        {"NTX out of order", "health", "SOUND.NTX", with(ntx, leaf_entry + 8, "ZZZZ"), 1, "keys out of the tag's order", 1024},
        {"NTX record past the end", "health", "SOUND.NTX", with(ntx, leaf_entry + 4, le32(70000)), 1, nullptr, 70000},
        // NCUST.NDX: root block 3 (1536), its first child block 1 (512), a
        // leaf whose entries of 16 bytes hold child, record and key.
        {"NDX page outside", "xbase64", "NCUST.NDX", with(ndx, 1540, "\xff\x7f\0\0"s), 1, "a page outside the file", 1536},
        {"NDX loop", "xbase64", "NCUST.NDX", with(ndx, 1540, "\x03\0\0\0"s), 1, "a page reached twice", 1536},
        {"NDX out of order", "xbase64", "NCUST.NDX", with(ndx, 512 + 4 + 8, "C0000900"), 1, "keys out of the tag's order", 512},
        {"NDX record past the end", "xbase64", "NCUST.NDX", with(ndx, 512 + 4 + 4, le32(70000)), 1, nullptr, 70000},
        // MBASIC.MDX, tag LASTNAME: root page 18 (9216) over page 6 (3072),
        // entries of 24 bytes from 8: record (or child) and key.
        {"MDX page outside", "xbase64", "MBASIC.MDX", with(mdx, 9224, "\xff\x7f\0\0"s), 1, "a page outside the file", 9216},
        {"MDX loop", "xbase64", "MBASIC.MDX", with(mdx, 9224, "\x12\0\0\0"s), 1, "a page reached twice", 9216},
        {"MDX out of order", "xbase64", "MBASIC.MDX", with(mdx, 3072 + 8 + 4, "Z"), 1, "keys out of the tag's order", 3072},
        {"MDX record past the end", "xbase64", "MBASIC.MDX", with(mdx, 3072 + 8, le32(70000)), 1, nullptr, 70000},
        // CHURN.CDX, tag UNQ: interior root at 59904, entries of 35 + 8
        // bytes, children big-endian at +39. CLIENTS.CDX, tag UCUST: its
        // first leaf at 30720, entries from 24 with 16 bits of record.
        {"CDX page outside", "engine/cdx", "CHURN.CDX", with(churn, 59904 + 12 + 39, "\x7f\0\0\0"s), 3, "a page outside the file", 59904},
        {"CDX loop", "engine/cdx", "CHURN.CDX", with(churn, 59904 + 12 + 3 * 43 + 39, "\0\0\xea\0"s), 3, "a page reached twice", 59904},
        {"CDX out of order", "engine/cdx", "CHURN.CDX",
         with(with(churn, 59904 + 12 + 39, "\0\0\xe8\x00"s), 59904 + 12 + 43 + 39, "\0\0\xe6\0"s), 3,
         "keys out of the tag's order", 59392},
        {"CDX record past the end", "engine/cdx", "CLIENTS.CDX", with(clients, 30720 + 24, "\xff\xff"s), 6, nullptr, 65535},
        {"IDX page outside", "engine/cdx", "CHURN.IDX", with(idx, 59904 + 12 + 39, "\x7f\0\0\0"s), 1, "a page outside the file", 59904},
        {"IDX loop", "engine/cdx", "CHURN.IDX", with(idx, 59904 + 12 + 3 * 43 + 39, "\0\0\xea\0"s), 1, "a page reached twice", 59904},
        {"IDX out of order", "engine/cdx", "CHURN.IDX",
         with(with(idx, 59904 + 12 + 39, "\0\0\xe8\x00"s), 59904 + 12 + 43 + 39, "\0\0\xe6\0"s), 1,
         "keys out of the tag's order", 59392},
        // PEOPLE.NSX, tag CUSTNO: the root's lower page at 7172, entries of
        // 16 bytes from 7176 (page, record, key).
        {"NSX page outside", "engine/nsx", "PEOPLE.NSX", with(nsx, 7172, "\0\0\x10\0"s), 1, "a page outside the file", 7168},
        {"NSX loop", "engine/nsx", "PEOPLE.NSX", with(nsx, 7176 + 16, "\0\x1c\0\0"s), 1, "a page reached twice", 7168},
        {"NSX out of order", "engine/nsx", "PEOPLE.NSX", with(nsx, 7176 + 8, "56469883"), 1, "keys out of the tag's order", 3072},
        {"NSX record past the end", "engine/nsx", "PEOPLE.NSX",
         with(nsx, nsx_leaf + 6, std::string(nsx_record_bytes, '\xff')), 1, nullptr, nsx_past},
    };
}

TEST(keylist_check, crafted_damage_in_each_format_is_named_by_its_rule_and_page) {
    for (const auto& c : damage_cases()) {
        temp_dir dir;
        copy_folder(data_dir + "/" + c.folder, dir);
        write_file(dir / c.file, c.bytes);
        checked r = check(dir.path(), {c.file});
        ASSERT_GE(r.verdicts.size(), c.order) << c.what << r.run.err;
        const json& v = r.verdicts[c.order - 1];
        EXPECT_EQ(r.run.status, 1) << c.what;
        if (c.rule) {
            EXPECT_EQ(v["verdict"].s, "broken") << c.what << ": " << r.run.out;
            if (!v.has("broken")) continue;
            EXPECT_EQ(v["broken"].s, c.rule) << c.what;
            EXPECT_EQ(v["page"].n, static_cast<double>(c.page)) << c.what;
        } else {
            EXPECT_EQ(v["verdict"].s, "stale") << c.what << ": " << r.run.out;
            EXPECT_EQ(records_of(v, "past_end"), std::vector<std::uint32_t>({static_cast<std::uint32_t>(c.page)}))
                << c.what << ": " << r.run.out;
            // The record whose key that was has none now.
            EXPECT_EQ(count_of(v, "no_key"), 1) << c.what;
        }
        // The file's other tags keep their verdicts.
        for (std::size_t i = 0; i < r.verdicts.size(); ++i) {
            if (i == c.order - 1) continue;
            EXPECT_EQ(r.verdicts[i]["verdict"].s, "sound") << c.what << " order " << i + 1;
        }
    }
    // Undamaged, the IDX made of the tag is sound against the table.
    temp_dir dir;
    copy_folder(data_dir + "/engine/cdx", dir);
    std::string churn = read_file(dir / "CHURN.CDX"), idx_header = churn.substr(57856, 1024);
    idx_header[14] = static_cast<char>(idx_header[14] & ~0xc0);
    idx_header[15] = '\x01';
    write_file(dir / "CHURN.IDX", with(churn, 0, idx_header));
    checked idx = check(dir.path(), {"CHURN.IDX"});
    ASSERT_EQ(idx.verdicts.size(), 1u) << idx.run.out;
    EXPECT_EQ(idx.verdicts[0]["verdict"].s, "sound") << idx.run.out;
    EXPECT_EQ(idx.verdicts[0]["table"].s, "CHURN.DBF");
}

TEST(keylist_check, the_table_is_found_as_the_engines_find_it) {
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    fs::create_directory(dir / "sub");
    write_file(dir / "sub/SOUNDFOR.NTX", read_file(data_dir + "/health/SOUNDFOR.NTX"));
    // Without a table of its base name: the structure alone, and sound.
    checked alone = check(dir.path(), {"sub/SOUNDFOR.NTX"});
    ASSERT_EQ(alone.verdicts.size(), 1u);
    EXPECT_EQ(alone.verdicts[0]["verdict"].s, "sound");
    EXPECT_EQ(alone.verdicts[0]["table"].kind, json::null);
    EXPECT_EQ(alone.verdicts[0]["structure_only"].s, "no table SOUNDFOR.DBF beside it");
    EXPECT_EQ(alone.run.status, 0);
    auto text = testsupport::run(keylist_bin(), {"--check", "sub/SOUNDFOR.NTX"}, dir.path());
    EXPECT_NE(text.out.find("\tsound: 206 keys, depth 2; its structure only: no table SOUNDFOR.DBF beside it\r\n"),
              std::string::npos)
        << text.out;
    // --table names it from the folder keylist started in, though the
    // pattern is worked on in its own; with another table, it is stale.
    checked named = check(dir.path(), {"--table", "SOUND.DBF", "sub/SOUNDFOR.NTX"});
    ASSERT_EQ(named.verdicts.size(), 1u);
    EXPECT_EQ(named.verdicts[0]["verdict"].s, "sound") << named.run.out;
    checked other = check(dir.path(), {"--table", "APPENDED.DBF", "sub/SOUNDFOR.NTX"});
    ASSERT_EQ(other.verdicts.size(), 1u);
    EXPECT_EQ(other.verdicts[0]["verdict"].s, "stale") << other.run.out;
    checked missing = check(dir.path(), {"--table", "NOSUCH.DBF", "sub/SOUNDFOR.NTX"});
    ASSERT_EQ(missing.verdicts.size(), 1u);
    EXPECT_NE(missing.verdicts[0]["structure_only"].s.find("cannot be opened"), std::string::npos);
    // A table whose header does not hold is no table to compare with.
    write_file(dir / "sub/SOUNDFOR.DBF", read_file(data_dir + "/health/SOUND.DBF").substr(0, 100));
    checked cut = check(dir.path(), {"sub/SOUNDFOR.NTX"});
    ASSERT_EQ(cut.verdicts.size(), 1u);
    EXPECT_EQ(cut.verdicts[0]["table"].kind, json::null);
    EXPECT_NE(cut.verdicts[0]["structure_only"].s.find("is no table"), std::string::npos);

    // An MDX names its table in its header: MBASIC.MDX copied as OTHER.MDX
    // still finds MBASIC.DBF; a CDX finds the table of its base name.
    temp_dir x;
    write_file(x / "OTHER.MDX", read_file(data_dir + "/xbase64/MBASIC.MDX"));
    write_file(x / "MBASIC.DBF", read_file(data_dir + "/xbase64/MBASIC.DBF"));
    checked mdx = check(x.path(), {"OTHER.MDX"});
    ASSERT_FALSE(mdx.verdicts.empty());
    for (const auto& v : mdx.verdicts) EXPECT_EQ(v["table"].s, "MBASIC.DBF");
}

TEST(keylist_check, an_expression_it_cannot_evaluate_leaves_the_values_unchecked_and_the_records_checked) {
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    // APPENDED.NTX's key CUSTNO (at 22) made FOO(1): its keys cannot be
    // compared, but the five appended records still have none.
    std::string ntx = read_file(data_dir + "/health/APPENDED.NTX");
    ASSERT_EQ(ntx.substr(22, 7), "CUSTNO\0"s);
    write_file(dir / "APPENDED.NTX", with(ntx, 22, "FOO(1)"));
    checked c = check(dir.path(), {"APPENDED.NTX"});
    ASSERT_EQ(c.verdicts.size(), 1u);
    EXPECT_EQ(c.verdicts[0]["verdict"].s, "stale");
    EXPECT_EQ(c.verdicts[0]["values_unchecked"].s, "it uses FOO()");
    EXPECT_EQ(records_of(c.verdicts[0], "no_key"), std::vector<std::uint32_t>({301, 302, 303, 304, 305}));
    auto text = testsupport::run(keylist_bin(), {"--check", "APPENDED.NTX"}, dir.path());
    EXPECT_NE(text.out.find("\t\tkeys not compared with the table: it uses FOO()\r\n"), std::string::npos) << text.out;

    // The same key on the sound table: sound, the values said unchecked.
    write_file(dir / "SOUND.NTX", with(read_file(data_dir + "/health/SOUND.NTX"), 22, "FOO(LASTNAME)+FIRSTNAME"));
    checked s = check(dir.path(), {"SOUND.NTX"});
    ASSERT_EQ(s.verdicts.size(), 1u);
    EXPECT_EQ(s.verdicts[0]["verdict"].s, "sound");
    EXPECT_EQ(s.verdicts[0]["values_unchecked"].s, "it uses FOO()");
    EXPECT_EQ(s.run.status, 0);
}

TEST(keylist_check, a_tag_of_several_keys_a_record_is_checked_for_which_records_have_keys) {
    // SOUND.NTX's first leaf (page 1024): entries at +44 and +87 for
    // records 49 and 66. The first entry made a second key of record 66:
    // record 49 has none.
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    std::string ntx = with(read_file(dir / "SOUND.NTX"), 1024 + 44 + 4, le32(66));
    write_file(dir / "PLAIN.NTX", ntx);
    write_file(dir / "SEVERAL.NTX", with(ntx, 0, "\x06\x04"s));
    write_file(dir / "PLAIN.DBF", read_file(dir / "SOUND.DBF"));
    write_file(dir / "SEVERAL.DBF", read_file(dir / "SOUND.DBF"));
    checked plain = check(dir.path(), {"PLAIN.NTX"});
    ASSERT_EQ(plain.verdicts.size(), 1u);
    EXPECT_EQ(records_of(plain.verdicts[0], "value"), std::vector<std::uint32_t>({66}));
    EXPECT_EQ(records_of(plain.verdicts[0], "no_key"), std::vector<std::uint32_t>({49}));
    checked several = check(dir.path(), {"SEVERAL.NTX"});
    ASSERT_EQ(several.verdicts.size(), 1u);
    EXPECT_EQ(several.verdicts[0]["verdict"].s, "stale");
    EXPECT_EQ(records_of(several.verdicts[0], "value"), std::vector<std::uint32_t>{});
    EXPECT_EQ(records_of(several.verdicts[0], "no_key"), std::vector<std::uint32_t>({49}));
    EXPECT_EQ(several.verdicts[0]["values_unchecked"].s, "the tag keeps several keys a record");
    // Sound as the engine wrote it, with the flag.
    write_file(dir / "SEVERAL.NTX", with(read_file(dir / "SOUND.NTX"), 0, "\x06\x04"s));
    EXPECT_EQ(check(dir.path(), {"SEVERAL.NTX"}).verdicts[0]["verdict"].s, "sound");
}

TEST(keylist_check, a_large_table_read_while_its_index_is_walked) {
    // 30,000 records: the table is read on a thread of its own while the
    // tree is walked.
    temp_dir dir;
    auto made = testsupport::run(MAKE_CHECK_FILES, {dir.path(), "BIG", "30000", "20"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    checked sound = check(dir.path(), {"BIG.NTX"});
    ASSERT_EQ(sound.verdicts.size(), 1u) << sound.run.err;
    EXPECT_EQ(sound.verdicts[0]["verdict"].s, "sound") << sound.run.out;
    EXPECT_EQ(sound.verdicts[0]["keys"].n, 30000);
    EXPECT_EQ(sound.run.status, 0);

    // Header 97 bytes (two fields), records of 1 + 8 + 20 bytes, NAME at 9.
    std::string dbf = read_file(dir / "BIG.DBF");
    std::size_t header = 32 + 2 * 32 + 1, length = 29;
    ASSERT_EQ(u16(dbf, 8), header);
    ASSERT_EQ(u16(dbf, 10), length);
    write_file(dir / "BIG.DBF", with(dbf, header + (12345 - 1) * length + 9, "ZZZZZZZZZZZZ"));
    checked changed = check(dir.path(), {"BIG.NTX"});
    ASSERT_EQ(changed.verdicts.size(), 1u);
    EXPECT_EQ(records_of(changed.verdicts[0], "value"), std::vector<std::uint32_t>({12345})) << changed.run.out;
    EXPECT_EQ(changed.verdicts[0]["stale"].fields.size(), 1u);
    EXPECT_EQ(changed.run.status, 1);

    // The last 10 records packed away.
    write_file(dir / "BIG.DBF", with(dbf, 4, le32(29990)).substr(0, header + 29990 * length));
    checked packed = check(dir.path(), {"BIG.NTX"});
    ASSERT_EQ(packed.verdicts.size(), 1u);
    EXPECT_EQ(count_of(packed.verdicts[0], "past_end"), 10) << packed.run.out;
    EXPECT_EQ(packed.verdicts[0]["stale"].fields.size(), 1u);
}

TEST(keylist_check, a_large_index_checked_in_parts_says_what_one_walk_and_one_read_say) {
    // With several processors a large index is walked in parts and its
    // table read in parts side by side; on one processor in one walk and
    // one read. Sound, stale and broken, the two say the same.
    if (!fs::exists("/usr/bin/taskset")) GTEST_SKIP() << "taskset (util-linux) is not installed";
    temp_dir dir;
    auto made = testsupport::run(MAKE_CHECK_FILES, {dir.path(), "BIG", "60000", "20"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    std::string ntx = read_file(dir / "BIG.NTX"), dbf = read_file(dir / "BIG.DBF");
    auto both_say = [&](const std::string& what) {
        std::vector<std::string> args = {"--check", "--json", "BIG.NTX"};
        auto parts = testsupport::run(keylist_bin(), args, dir.path());
        args.insert(args.begin(), {"-c", "0", keylist_bin()});
        auto one = testsupport::run("taskset", args, dir.path());
        EXPECT_EQ(parts.out, one.out) << what;
        EXPECT_EQ(parts.status, one.status) << what;
        std::istringstream lines(parts.out);
        for (std::string line; std::getline(lines, line);)
            if (json j = json::parse(line); j.has("verdict")) return j;
        ADD_FAILURE() << what << ": no verdict in " << parts.out;
        return json{};
    };
    EXPECT_EQ(both_say("sound")["verdict"].s, "sound");

    // A leaf in the middle of the file: its first two keys swapped.
    std::size_t leaf = ntx.size() / 2 / 1024 * 1024;
    while (u32(ntx, leaf + u16(ntx, leaf + 2)) != 0) leaf += 1024;
    std::size_t first = leaf + u16(ntx, leaf + 2) + 8, second = leaf + u16(ntx, leaf + 4) + 8;
    write_file(dir / "BIG.NTX", with(with(ntx, first, ntx.substr(second, 20)), second, ntx.substr(first, 20)));
    json swapped = both_say("swapped");
    EXPECT_EQ(swapped["verdict"].s, "broken");
    EXPECT_EQ(swapped["broken"].s, "keys out of the tag's order");
    EXPECT_EQ(swapped["page"].n, static_cast<double>(leaf));
    // Without its table, the structure alone: walked in parts as well.
    fs::rename(dir / "BIG.DBF", dir / "AWAY.DBF");
    json alone = both_say("swapped, no table");
    EXPECT_EQ(alone["verdict"].s, "broken");
    EXPECT_EQ(alone["page"].n, static_cast<double>(leaf));
    write_file(dir / "BIG.NTX", ntx);
    json sound_alone = both_say("sound, no table");
    EXPECT_EQ(sound_alone["verdict"].s, "sound");
    EXPECT_TRUE(sound_alone.has("structure_only"));
    EXPECT_EQ(sound_alone["keys"].n, 60000);
    fs::rename(dir / "AWAY.DBF", dir / "BIG.DBF");

    // A branch page's child pointed at another branch's child, which the
    // other part walks: its keys come out of order before it is reached
    // again, in one walk as in parts.
    std::size_t root = u32(ntx, 4);
    std::size_t child = u32(ntx, root + u16(ntx, root + 2)), last = u32(ntx, root + u16(ntx, root + 2 + 2 * u16(ntx, root)));
    ASSERT_NE(child, 0u);
    ASSERT_NE(last, 0u);
    std::size_t grandchild = u32(ntx, last + u16(ntx, last + 2));
    write_file(dir / "BIG.NTX", with(ntx, child + u16(ntx, child + 2), le32(static_cast<unsigned>(grandchild))));
    json twice = both_say("twice");
    EXPECT_EQ(twice["verdict"].s, "broken");
    EXPECT_EQ(twice["broken"].s, "keys out of the tag's order");

    // Stale: one record's value changed, and records appended.
    write_file(dir / "BIG.NTX", ntx);
    std::size_t header = u16(dbf, 8), length = u16(dbf, 10);
    std::string changed = with(dbf, header + (45678 - 1) * length + 9, "ZZZZZZZZZZZZ");
    changed = with(changed, 4, le32(60002));
    changed.insert(header + 60000 * length, changed.substr(header, 2 * length));
    write_file(dir / "BIG.DBF", changed);
    json stale = both_say("stale");
    EXPECT_EQ(stale["verdict"].s, "stale");
    EXPECT_EQ(records_of(stale, "value"), std::vector<std::uint32_t>({45678}));
    EXPECT_EQ(records_of(stale, "no_key"), std::vector<std::uint32_t>({60001, 60002}));

    // Every tenth record changed: more records to name than one walk's
    // marks may take, so looked at in several walks.
    std::string tenth = dbf;
    for (std::size_t r = 10; r <= 60000; r += 10) tenth = with(tenth, header + (r - 1) * length + 9, "ZZZZZZZZZZZZ");
    write_file(dir / "BIG.DBF", tenth);
    json many = both_say("every tenth");
    EXPECT_EQ(many["verdict"].s, "stale");
    // (A changed value whose one-byte fingerprint happens to match, about
    // one in 251, is told only by its group's sum, and counted only when
    // nothing else in its group of 64 records was.)
    EXPECT_GE(count_of(many, "value"), 5900);
    EXPECT_LE(count_of(many, "value"), 6000);
    for (auto r : records_of(many, "value")) EXPECT_EQ(r % 10, 0u) << r;
}

TEST(keylist_check, without_the_options_the_listing_is_the_dos_one) {
    temp_dir dir;
    copy_folder(data_dir + "/health", dir);
    auto plain = testsupport::run(keylist_bin(), {"SOUND.NTX"}, dir.path());
    auto checked_run = testsupport::run(keylist_bin(), {"--check", "SOUND.NTX"}, dir.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(checked_run.status, 0);
    // The entry comes first, as DOS printed it, then the verdict.
    ASSERT_EQ(checked_run.out.substr(0, plain.out.size()), plain.out);
    EXPECT_EQ(checked_run.out.substr(plain.out.size()), "\tsound: 300 keys, depth 2, against SOUND.DBF\r\n\r\n");
}

}  // namespace
