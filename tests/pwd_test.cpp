// The current drive and directory from $PWD when it names the working
// directory, as Wine takes them; the physical folder otherwise.
#include "current_dir.h"
#include "drives.h"
#include "logical_dir.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

using testsupport::make_dir;

std::string dir_text(int drive = int21::NO_DRIVE) {
    auto t = int21::current_dir_text(drive);
    return t ? *t : "<no drive>";
}

// A Wine-like prefix in a temporary folder: dosdevices/c: leads to
// drive_c, d: to a folder beside it; drive_c/linked is a link to that
// folder's "work". Everything stays inside the temporary folder.
class pwd : public ::testing::Test {
protected:
    testsupport::temp_dir root;
    std::string saved_cwd;
    std::optional<std::string> saved_pwd;

    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_cwd = buf;
        if (const char* p = std::getenv("PWD")) saved_pwd = p;
        make_dir(root / "prefix/drive_c/windows");
        make_dir(root / "prefix/dosdevices");
        make_dir(root / "elsewhere/work/sub");
        ASSERT_EQ(symlink("../drive_c", (root / "prefix/dosdevices/c:").c_str()), 0);
        ASSERT_EQ(symlink((root / "elsewhere").c_str(), (root / "prefix/dosdevices/d:").c_str()), 0);
        ASSERT_EQ(symlink((root / "elsewhere/work").c_str(), (root / "prefix/drive_c/linked").c_str()), 0);
        testsupport::forget_drive_map();
        setenv("DOSDRIVES", (root / "prefix/dosdevices").c_str(), 1);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        if (saved_pwd) setenv("PWD", saved_pwd->c_str(), 1);
        else unsetenv("PWD");
        testsupport::forget_drive_map();
        int21::reset_drives();
    }
    // Starts the drive table in `physical` with $PWD set to `logical`
    // (unset when null).
    void start_in(const std::string& physical, const char* logical) {
        ASSERT_EQ(chdir(physical.c_str()), 0);
        if (logical) setenv("PWD", logical, 1);
        else unsetenv("PWD");
        int21::reset_drives();
    }
};

TEST_F(pwd, a_pwd_through_a_link_inside_a_drive_stays_on_that_drive) {
    std::string through_link = root / "prefix/drive_c/linked/sub";
    start_in(root / "elsewhere/work/sub", through_link.c_str());
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(dir_text(), "linked\\sub");
    EXPECT_EQ(int21::working_dir_host_path(), through_link);
    // ".." goes back the way the user came.
    ASSERT_TRUE(int21::change_dir(".."));
    EXPECT_EQ(dir_text(), "linked");
    ASSERT_TRUE(int21::change_dir("..\\windows"));
    EXPECT_EQ(dir_text(), "windows");
}

TEST_F(pwd, a_pwd_that_does_not_name_the_working_directory_is_ignored) {
    std::string physical = root / "elsewhere/work/sub";
    struct {
        std::string pwd;
        bool set;
    } cases[] = {
        {root / "prefix/drive_c/windows", true},          // another folder
        {root / "prefix/drive_c/linked/sub/../sub", true}, // the folder, but by ".."
        {"prefix/drive_c/linked/sub", true},               // relative
        {root / "prefix/drive_c/linked/nowhere", true},    // nothing
        {"", false},                                       // unset
    };
    for (const auto& c : cases) {
        start_in(physical, c.set ? c.pwd.c_str() : nullptr);
        EXPECT_EQ(int21::current_drive(), 3) << c.pwd;
        EXPECT_EQ(dir_text(), "work\\sub") << c.pwd;
    }
}

TEST_F(pwd, the_deepest_drive_on_the_way_counts) {
    // Physically this is D:\WORK; on the way $PWD names only C: is a
    // drive's folder.
    std::string through_link = root / "prefix/drive_c/linked";
    start_in(root / "elsewhere/work", through_link.c_str());
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(dir_text(), "linked");
    // A map entry for the linked folder itself is deeper, and wins.
    ASSERT_EQ(symlink((root / "elsewhere/work").c_str(), (root / "prefix/dosdevices/e:").c_str()), 0);
    start_in(root / "elsewhere/work/sub", (through_link + "/sub").c_str());
    EXPECT_EQ(int21::current_drive(), 4);
    EXPECT_EQ(dir_text(), "sub");
}

TEST(pwd_names, are_the_names_of_pwd_when_it_leads_to_the_folder) {
    testsupport::temp_dir dir;
    make_dir(dir / "a/b");
    int fd = open((dir / "a/b").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::optional<std::string> saved;
    if (const char* p = std::getenv("PWD")) saved = p;
    setenv("PWD", (dir.path() + "//a/./b").c_str(), 1);
    EXPECT_FALSE(int21::pwd_names(fd));
    setenv("PWD", (dir.path() + "//a/b/").c_str(), 1);
    std::vector<std::string> expected;
    for (std::size_t at = 1, end; at < dir.path().size(); at = end + 1) {
        end = dir.path().find('/', at);
        if (end == std::string::npos) end = dir.path().size();
        expected.push_back(dir.path().substr(at, end - at));
    }
    expected.insert(expected.end(), {"a", "b"});
    EXPECT_EQ(int21::pwd_names(fd), expected);
    setenv("PWD", (dir / "a").c_str(), 1);
    EXPECT_FALSE(int21::pwd_names(fd));
    close(fd);
    if (saved) setenv("PWD", saved->c_str(), 1);
    else unsetenv("PWD");
}

}  // namespace
