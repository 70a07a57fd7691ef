// keylist --keys end to end: every order of the files real engines wrote
// walked as those engines walk them (keys, record numbers, typed values),
// the DOS form of the keys byte for byte, a tree that does not hold, and
// the options in either order.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string data_dir = TEST_DATA_DIR;

// The index files of a fixture folder (not their tables), copied into `to`
// keeping their sub-folders; their paths there.
std::vector<std::string> copy_index_files(const std::string& from, const temp_dir& to,
                                          const std::vector<std::string>& leave_out = {}) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        if (ext == ".DBF" || ext == ".md" || ext == ".jsonl" || ext == ".tsv") continue;
        std::string relative = fs::relative(e.path(), from).string();
        if (std::find(leave_out.begin(), leave_out.end(), relative) != leave_out.end()) continue;
        fs::create_directories(fs::path(to / relative).parent_path());
        write_file(to / relative, read_file(e.path().string()));
        files.push_back(to / relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// keylist --keys --json over the files, checked against keys.jsonl.
std::string check_keys(const temp_dir& dir, const std::vector<std::string>& files, const std::string& keys_jsonl,
                       const std::vector<std::string>& options = {"--keys", "--json"}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), files.begin(), files.end());
    auto listed = run(keylist_bin(), args, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    write_file(dir / "listed.json", listed.out);
    auto r = run("perl", {std::string(TEST_SOURCE_DIR) + "/keys_check.pl", dir / "listed.json", keys_jsonl, dir.path()},
                 dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class keylist_keys : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("perl", {"-MJSON::PP", "-e", "1"}, "/").status != 0) GTEST_SKIP() << "Perl's JSON::PP is missing";
    }
};

TEST_F(keylist_keys, every_order_of_the_engines_files_walks_as_the_engine_walks_it) {
    temp_dir dir;
    auto files = copy_index_files(data_dir + "/engine", dir);
    ASSERT_EQ(files.size(), 50u);
    EXPECT_EQ(check_keys(dir, files, data_dir + "/engine/keys.jsonl"), "checked 210 orders, 55069 keys\n");
    // The options in the other order give the same.
    EXPECT_EQ(check_keys(dir, files, data_dir + "/engine/keys.jsonl", {"--json", "--keys"}),
              "checked 210 orders, 55069 keys\n");
}

TEST_F(keylist_keys, every_order_of_the_dbase_files_walks_as_two_other_engines_walk_it) {
    temp_dir dir;
    auto files = copy_index_files(data_dir + "/xbase64", dir);
    ASSERT_EQ(files.size(), 11u);
    EXPECT_EQ(check_keys(dir, files, data_dir + "/xbase64/keys.jsonl"), "checked 24 orders, 17051 keys\n");
}

TEST_F(keylist_keys, the_sound_and_stale_files_hold_every_key_the_engine_wrote) {
    // PACKED.NTX is whole too, but the engine's walk of it stops at the
    // first record its table no longer has; the broken ones do not hold.
    temp_dir dir;
    auto files = copy_index_files(data_dir + "/health", dir,
                                  {"PACKED.NTX", "LOOP.NTX", "BADCHILD.NTX", "SWAPPED.NTX", "CUT.NTX", "BADREC.NTX"});
    EXPECT_EQ(check_keys(dir, files, data_dir + "/health/keys.jsonl"), "checked 8 orders, 2174 keys\n");
}

TEST(keylist_keys_forms, the_keys_of_each_tag_below_the_entry_line_by_line) {
    temp_dir dir;
    write_file(dir / "UCITY.NTX", read_file(data_dir + "/engine/ntx/UCITY.NTX"));
    write_file(dir / "EMPTY.CDX", read_file(data_dir + "/engine/cdx/EMPTY.CDX"));
    write_file(dir / "TAGS.MDX", read_file(data_dir + "/xbase64/MMIX.MDX"));
    auto r = run(keylist_bin(), {"--keys", "UCITY.NTX", "EMPTY.CDX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    std::string dos = dos_upper(dir.path());
    EXPECT_EQ(r.out, dos + "\\EMPTY.CDX:\r\n\tCUSTNO: CUSTNO\r\n\tALLFLAGS: LASTNAME\r\n\r\n"
                     "\tCUSTNO:\r\n\t0 keys\r\n\r\n\tALLFLAGS:\r\n\t0 keys\r\n\r\n" +
                     dos + "\\UCITY.NTX:\r\n\tCITY\r\n\r\n"
                     "\t4\tAthens              \r\n\t42\tBerlin              \r\n\t5\tDublin              \r\n"
                     "\t14\tLisbon              \r\n\t3\tMadrid              \r\n\t16\tOslo                \r\n"
                     "\t13\tParis               \r\n\t6\tPrague              \r\n\t19\tRome                \r\n"
                     "\t9\tVienna              \r\n\t1\tWarsaw              \r\n\t15\tZagreb              \r\n"
                     "\t12 keys\r\n\r\n");
    // Numbers as numbers, below the long form's lines; MMIX.MDX's NEG: 27
    // keys, the lowest -49661.49 for record 123.
    r = run(keylist_bin(), {"--long", "--keys", "TAGS.MDX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\tNEG: AMOUNT\r\n\t  MDX, table MMIX\r\n\t  FOR AMOUNT < 0\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("\tNEG:\r\n\t123\t-49661.49\r\n\t105\t-48901.8\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t27 keys\r\n"), std::string::npos);
    // Without --keys the entries are what they always were.
    auto plain = run(keylist_bin(), {"UCITY.NTX", "EMPTY.CDX"}, dir.path());
    EXPECT_EQ(plain.out, dos + "\\EMPTY.CDX:\r\n\tCUSTNO: CUSTNO\r\n\tALLFLAGS: LASTNAME\r\n\r\n" + dos +
                             "\\UCITY.NTX:\r\n\tCITY\r\n\r\n");
}

TEST(keylist_keys_forms, a_tree_that_does_not_hold_gives_its_keys_up_to_the_fault_and_status_1) {
    temp_dir dir;
    write_file(dir / "LOOP.NTX", read_file(data_dir + "/health/LOOP.NTX"));
    write_file(dir / "SOUND.NTX", read_file(data_dir + "/health/SOUND.NTX"));
    auto r = run(keylist_bin(), {"--keys", "*.NTX"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\t21 keys, then broken: a page reached twice (the page at 16384 points to 16384)\r\n\r\n" +
                         dos_upper(dir.path()) + "\\SOUND.NTX:"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\t300 keys\r\n"), std::string::npos);
    r = run(keylist_bin(), {"--json", "--keys", "LOOP.NTX"}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last, "{\"path\":\"" + dir.path() +
                        "/LOOP.NTX\",\"order\":1,\"tag\":null,\"broken\":\"a page reached twice\",\"page\":16384,"
                        "\"target\":16384,\"keys\":21}\n");
    // A file whose header is probed has no keys to walk.
    write_file(dir / "ZEROS.NTX", std::string(100, '\0'));
    r = run(keylist_bin(), {"--keys", "ZEROS.NTX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dos_upper(dir.path()) + "\\ZEROS.NTX:\r\n\t\r\n\r\n");
}

}  // namespace
