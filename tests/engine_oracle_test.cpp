// keylist on index files a real xBase engine wrote (Harbour's DBFNTX,
// DBFCDX, SIXCDX and DBFNSX drivers), compared order by order with that
// engine's own reading of them; and the DOS and long forms of a few of
// them byte for byte.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string engine_dir = std::string(TEST_DATA_DIR) + "/engine";

// The engine's index files copied into `to`, in their folders (ntx/, cdx/,
// ...), without the tables beside them; their paths there.
std::vector<std::string> copy_engine_files(const temp_dir& to) {
    std::vector<std::string> files;
    for (const char* sub : {"ntx", "cdx", "nsx", "ext"}) {
        fs::create_directory(to / sub);
        for (const auto& e : fs::directory_iterator(engine_dir + "/" + sub)) {
            if (e.path().extension() == ".DBF") continue;
            std::string path = to / (std::string(sub) + "/" + e.path().filename().string());
            write_file(path, read_file(e.path().string()));
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(engine_oracle, every_order_reads_as_the_engine_reads_it) {
    if (run("perl", {"-MJSON::PP", "-e", "1"}, "/").status != 0) GTEST_SKIP() << "Perl's JSON::PP is missing";
    temp_dir dir;
    auto files = copy_engine_files(dir);
    ASSERT_EQ(files.size(), 50u);
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), files.begin(), files.end());
    auto listed = run(keylist_bin(), args, dir.path());
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    write_file(dir / "listed.json", listed.out);
    auto r = run("perl", {std::string(TEST_SOURCE_DIR) + "/engine_oracle_check.pl", dir / "listed.json",
                          engine_dir + "/oracle.jsonl", dir.path()},
                 dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "checked 210 orders of 50 files\n");
}

}  // namespace
