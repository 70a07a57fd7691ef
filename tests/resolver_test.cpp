// The one way from DOS path text to what it names: the drive, the folder
// (its host names from the drive's root) and the last name, for a table of
// paths on a mapped drive whose current directory is set.
#include "current_dir.h"
#include "drives.h"
#include "host_fixture.h"
#include "lookup.h"

#include <fcntl.h>

namespace {

using namespace int21;
using names = std::vector<std::string>;

constexpr int DRIVE_D = 3;

struct resolve_case {
    std::string path;
    int error;  // 0: resolves
    names folder;
    std::string name;
};

class resolver : public host_test, public ::testing::WithParamInterface<resolve_case> {
protected:
    void SetUp() override {
        host_test::SetUp();
        testsupport::make_dir(at("d"));
        testsupport::make_dir(at("d/sub"));
        testsupport::make_dir(at("d/sub/deep"));
        testsupport::make_dir(at("d/odd\\dir"));
        ASSERT_TRUE(map_drive(DRIVE_D, at("d")));
    }
    // The folder a resolved name is in, from the drive's root.
    static names folder_of(const found_name& f) { return f.dir.names; }
    void check(const resolve_case& c) {
        auto f = find_name(c.path);
        if (c.error != 0) {
            ASSERT_FALSE(f) << c.path;
            EXPECT_EQ(f.error(), c.error) << c.path;
            return;
        }
        ASSERT_TRUE(f) << c.path << ": " << f.error();
        EXPECT_EQ(f->dir.drive, DRIVE_D) << c.path;
        EXPECT_EQ(folder_of(*f), c.folder) << c.path;
        EXPECT_EQ(f->name, c.name) << c.path;
        EXPECT_GE(f->dir.fd, 0) << c.path;
    }
};

TEST_P(resolver, from_the_current_directory_sub_deep) {
    ASSERT_TRUE(change_dir("D:\\SUB\\DEEP"));
    check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(table, resolver, ::testing::Values(
    resolve_case{"D:\\F.TXT", 0, {}, "F.TXT"},
    resolve_case{"D:F.TXT", 0, {"sub", "deep"}, "F.TXT"},
    resolve_case{"d:\\Sub\\F.TXT", 0, {"sub"}, "F.TXT"},
    resolve_case{"D:..\\F.TXT", 0, {"sub"}, "F.TXT"},
    resolve_case{"D:..\\..\\..\\..\\F.TXT", 0, {}, "F.TXT"},
    resolve_case{"D:\\sub\\.\\deep\\..\\X", 0, {"sub"}, "X"},
    resolve_case{"D:/sub/deep/Y", 0, {"sub", "deep"}, "Y"},
    resolve_case{"D:\\missing\\F.TXT", ENOENT, {}, ""},
    resolve_case{"D:\\", ENOENT, {}, ""},
    resolve_case{"D:..", ENOENT, {}, ""},
    resolve_case{"Q:F.TXT", ENODEV, {}, ""}));

// A current directory whose host name holds a backslash: it is one name,
// and ".." leaves it for the drive's root.
TEST_F(resolver, a_host_name_with_a_backslash_is_one_folder) {
    unique_fd odd(open(at("d/odd\\dir").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(odd);
    ASSERT_TRUE(select_drive(DRIVE_D));
    enter_dir(DRIVE_D, std::move(odd), {"odd\\dir"});
    EXPECT_EQ(*current_dir_text(DRIVE_D), "odd\\dir");
    check({"D:F.TXT", 0, {"odd\\dir"}, "F.TXT"});
    check({"F.TXT", 0, {"odd\\dir"}, "F.TXT"});
    check({"D:..\\F.TXT", 0, {}, "F.TXT"});
    // Typed, the backslash separates two names, and there is no folder odd.
    check({"D:\\odd\\dir\\F.TXT", ENOENT, {}, ""});
}

// A failure names the host call that failed, through every routine that
// passes it on; a rule of the layer's own names none.
TEST_F(resolver, a_failure_names_the_host_call_that_failed) {
    ASSERT_TRUE(select_drive(DRIVE_D));
    auto missing = find_name("D:\\missing\\F.TXT");
    ASSERT_FALSE(missing);
    EXPECT_STREQ(missing.failure().call, "openat");
    status entered = change_dir("D:\\missing");
    EXPECT_EQ(entered.error(), ENOENT);
    EXPECT_STREQ(entered.failure().call, "openat");
    auto no_drive = find_name("Q:F.TXT");
    EXPECT_EQ(no_drive.error(), ENODEV);
    EXPECT_EQ(no_drive.failure().call, nullptr);
}

}  // namespace
