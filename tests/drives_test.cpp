#include "drives.h"
#include "host_fixture.h"

#include <climits>
#include <filesystem>

namespace {

using testsupport::make_dir;
using testsupport::write_file;

// Host paths of relative DOS paths on the current drive are relative to
// the working directory; compare them as absolute paths.
std::string absolute(const std::string& host) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(host)).string();
}

std::string process_cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The DOS text of a host folder below C:'s root.
std::string c_text(const std::string& host) {
    std::string out = host.substr(1);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

using drives = host_test;

TEST_F(drives, c_is_current_at_the_working_directory) {
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(int21::current_dir_text(int21::NO_DRIVE), c_text(dir.path()));
    ASSERT_TRUE(int21::change_dir("\\"));
    EXPECT_EQ(int21::current_dir_text(int21::NO_DRIVE), "");
    EXPECT_EQ(process_cwd(), "/");
}

TEST_F(drives, resolves_exact_names_first_then_without_case) {
    make_dir(at("Data/Sub"));
    write_file(at("Data/Sub/File.NTX"), "x");
    struct {
        std::string dos;
        std::string host;
    } cases[] = {
        {"Data\\Sub\\File.NTX", at("Data/Sub/File.NTX")},
        {"DATA\\SUB\\FILE.NTX", at("Data/Sub/File.NTX")},
        {"data/sub/file.ntx", at("Data/Sub/File.NTX")},
        {"DATA\\.\\SUB\\..\\SUB\\FILE.NTX", at("Data/Sub/File.NTX")},
        {"C:" + dir.path() + "/DATA", at("Data")},
    };
    for (const auto& c : cases) {
        auto r = int21::resolve(c.dos);
        ASSERT_TRUE(r) << c.dos;
        EXPECT_EQ(absolute(r->host), c.host) << c.dos;
    }
    EXPECT_FALSE(int21::resolve("DATA\\NONE.NTX"));
    EXPECT_FALSE(int21::resolve("DATA\\FILE.NTX\\X"));
    auto fresh = int21::resolve("DATA\\NEW.NTX", int21::lookup::last_may_be_new);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(absolute(fresh->host), at("Data/NEW.NTX"));
}

TEST_F(drives, names_differing_only_in_case_resolve_the_same_way_every_time) {
    write_file(at("readme"), "1");
    write_file(at("README"), "2");
    write_file(at("ReadMe"), "3");
    // The exact name wins; otherwise the first in byte order.
    EXPECT_EQ(absolute(int21::resolve("ReadMe")->host), at("ReadMe"));
    EXPECT_EQ(absolute(int21::resolve("readme")->host), at("readme"));
    EXPECT_EQ(absolute(int21::resolve("rEADME")->host), at("README"));
}

TEST_F(drives, long_names_and_paths_up_to_the_host_limit) {
    std::string name(255, 'n');
    write_file(at(name), "x");
    EXPECT_TRUE(int21::resolve(name));
    EXPECT_FALSE(int21::resolve(name + "n"));
    std::string deep(PATH_MAX, 'a');
    EXPECT_FALSE(int21::resolve(deep));
}

TEST_F(drives, each_drive_keeps_its_own_current_directory) {
    testsupport::temp_dir d_root, e_root;
    make_dir(d_root / "one/two");
    make_dir(e_root / "three");
    ASSERT_TRUE(int21::map_drive(3, d_root.path()));
    ASSERT_TRUE(int21::map_drive(4, e_root.path()));

    // Changing D:'s directory while C: is current leaves the process alone.
    ASSERT_TRUE(int21::change_dir("D:\\ONE\\TWO"));
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(process_cwd(), dir.path());
    EXPECT_EQ(int21::current_dir_text(3), "one\\two");

    ASSERT_TRUE(int21::select_drive(4));
    EXPECT_EQ(process_cwd(), e_root.path());
    ASSERT_TRUE(int21::change_dir("three"));
    EXPECT_EQ(process_cwd(), e_root / "three");
    // A relative path on another drive starts from that drive's directory.
    EXPECT_EQ(int21::resolve("D:..")->host, d_root / "one");
    // ".." never climbs above a drive's root.
    EXPECT_EQ(int21::resolve("D:\\..\\..")->host, d_root.path());

    ASSERT_TRUE(int21::select_drive(3));
    EXPECT_EQ(process_cwd(), d_root / "one/two");
    EXPECT_EQ(int21::current_dir_text(int21::NO_DRIVE), "one\\two");
    EXPECT_EQ(int21::current_dir_text(4), "three");
    ASSERT_TRUE(int21::select_drive(int21::DRIVE_C));
    EXPECT_EQ(process_cwd(), dir.path());
}

TEST_F(drives, a_failed_select_or_change_leaves_everything_as_it_was) {
    write_file(at("plain"), "x");
    for (int bad : {-1, 0, 1, 3, 25, 26, 200}) {
        EXPECT_FALSE(int21::select_drive(bad)) << bad;
        EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    }
    EXPECT_FALSE(int21::change_dir("NOWHERE"));
    EXPECT_FALSE(int21::change_dir("plain"));
    EXPECT_FALSE(int21::change_dir("Q:\\"));
    EXPECT_EQ(int21::current_dir_text(int21::NO_DRIVE), c_text(dir.path()));
    EXPECT_EQ(process_cwd(), dir.path());
    EXPECT_FALSE(int21::current_dir_text(5));
}

TEST_F(drives, change_dir_makes_bare_names_open_in_the_new_directory) {
    make_dir(at("Sub"));
    write_file(at("Sub/inside.txt"), "found");
    ASSERT_TRUE(int21::change_dir("SUB"));
    EXPECT_EQ(testsupport::read_file("inside.txt"), "found");
    EXPECT_EQ(int21::current_dir_text(int21::NO_DRIVE), c_text(dir.path()) + "\\Sub");
}

}  // namespace
