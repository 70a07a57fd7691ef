/*
 * Checks how DOS drives and paths are laid over host folders: case-blind lookup, a current
 * directory kept per drive, and drive letters taken from a folder of links. The drive table in
 * int21 is shared state of the process, so a test changes it through select_drive, change_dir or
 * map_drive and then reads it back through dir_text and contents. The first group runs with C: as
 * the host's root. The mapped group names its map in DOSDRIVES, makes the links, and only then
 * calls start_in, which sets the table up from the map and the working directory.
 */
#include "current_dir.h"
#include "drives.h"
#include "host_fixture.h"
#include "drive_map.h"
#include "lookup.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::make_dir;
using testsupport::read_file;
using testsupport::write_file;

// An empty string on failure cannot equal a real folder's path, so a failed getcwd shows up as a
// failed comparison.
std::string process_cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The DOS text of a host folder below C:'s root.
std::string c_text(const std::string& host) {
    // C:'s root is the host's "/", and the current directory's text has no leading separator, so
    // the first slash goes: "/tmp/x" gives "tmp\x". The argument must not be empty, because
    // substr(1) then throws.
    std::string out = host.substr(1);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// NO_DRIVE asks for the current drive. A drive that is not there gives a marker of its own, since
// an empty text already means a drive's root.
std::string dir_text(int drive = int21::NO_DRIVE) {
    auto t = int21::current_dir_text(drive);
    return t ? *t : "<no drive>";
}

// What the file a DOS path opens holds, or why it does not open.
std::string contents(const std::string& dos_path) {
    auto f = int21::open_file(dos_path, O_RDONLY);
    // The error text goes in angle brackets so that one string comparison covers both outcomes;
    // ENOENT reads "<No such file or directory>".
    if (!f) return "<" + std::string(std::strerror(f.error())) + ">";
    char buf[256];
    ssize_t n = read(f->fd.get(), buf, sizeof buf);
    // A failed read returns -1, which the cast would turn into a huge length. It gives an empty
    // string instead, the same as an empty file.
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

using drives = host_test;

TEST_F(drives, c_is_current_at_the_working_directory) {
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(dir_text(), c_text(dir.path()));
    ASSERT_TRUE(int21::change_dir("\\"));
    EXPECT_EQ(dir_text(), "");
    // The process's own working directory is never changed.
    EXPECT_EQ(process_cwd(), dir.path());
}

TEST_F(drives, finds_exact_names_first_then_without_case) {
    make_dir(at("Data/Sub"));
    write_file(at("Data/Sub/File.NTX"), "the file");
    // The spellings cover the exact names, upper case, forward slashes, "." and ".." inside the
    // path, and the full path from C:'s root.
    for (std::string dos : std::vector<std::string>{"Data\\Sub\\File.NTX", "DATA\\SUB\\FILE.NTX", "data/sub/file.ntx",
                            "DATA\\.\\SUB\\..\\SUB\\FILE.NTX", "C:" + dir.path() + "/DATA/sub/file.ntx"})
        EXPECT_EQ(contents(dos), "the file") << dos;
    EXPECT_EQ(contents("DATA\\NONE.NTX"), "<No such file or directory>");
    // A file used as a folder must give ENOTDIR, not the ENOENT of a missing name.
    EXPECT_EQ(contents("DATA\\SUB\\FILE.NTX\\X"), "<Not a directory>");
    auto found = int21::find_dir("data\\SUB");
    ASSERT_TRUE(found);
    // The names from the drive's root: the working directory's, then the two.
    std::string walked;
    // The names come back as the host spells them, "Data" and "Sub", not as typed in "data\SUB".
    for (const auto& n : found->names) walked += "/" + n;
    EXPECT_EQ(walked, dir.path() + "/Data/Sub");
}

TEST_F(drives, names_differing_only_in_case_resolve_the_same_way_every_time) {
    write_file(at("readme"), "1");
    write_file(at("README"), "2");
    write_file(at("ReadMe"), "3");
    // The exact name wins; otherwise the first in byte order.
    EXPECT_EQ(contents("ReadMe"), "3");
    EXPECT_EQ(contents("readme"), "1");
    // No file is spelled rEADME. In byte order README comes before ReadMe and readme, since "E" is
    // 45h and "e" is 65h, so the second file answers.
    EXPECT_EQ(contents("rEADME"), "2");
}

TEST_F(drives, long_names_and_paths_deeper_than_the_host_names) {
    std::string name(255, 'n');
    // 255 bytes is the usual host limit for one name, so the same name with one more letter must
    // fail below.
    write_file(at(name), "long");
    EXPECT_EQ(contents(name), "long");
    EXPECT_EQ(contents(name + "n"), "<File name too long>");
    // 18 folders of 250 characters: more than a host path holds, reached
    // name by name from a descriptor.
    std::string level(250, 'x'), dos;
    // Returns a descriptor for the deepest folder. The file is made relative to it with openat,
    // because 18 times 251 characters is 4518, over the 4096 of PATH_MAX on Linux.
    int fd = testsupport::make_deep_folders(dir.path(), 18, level);
    for (int i = 0; i < 18; ++i) dos += level + "\\";
    int file = openat(fd, "DEEP.TXT", O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(write(file, "deep", 4), 4);
    close(file);
    close(fd);
    ASSERT_GT(dos.size(), std::size_t{PATH_MAX});
    EXPECT_EQ(contents(dos + "deep.txt"), "deep");
    ASSERT_TRUE(int21::change_dir(dos));
    EXPECT_EQ(contents("DEEP.TXT"), "deep");
    // The sizes add up without a correction: the text gains a separator after the starting folder
    // and loses the one at the end of dos.
    EXPECT_EQ(dir_text().size(), c_text(dir.path()).size() + dos.size());
    ASSERT_TRUE(int21::change_dir("..\\" + level));
    EXPECT_EQ(contents("deep.txt"), "deep");
}

TEST_F(drives, each_drive_keeps_its_own_current_directory) {
    testsupport::temp_dir d_root, e_root;
    make_dir(d_root / "one/two");
    make_dir(e_root / "three");
    write_file(d_root / "at-root", "D root");
    write_file(d_root / "one/in-one", "D one");
    // Drives are numbered from A as 0, so 3 is D: and 4 is E:.
    ASSERT_TRUE(int21::map_drive(3, d_root.path()));
    ASSERT_TRUE(int21::map_drive(4, e_root.path()));

    ASSERT_TRUE(int21::change_dir("D:\\ONE\\TWO"));
    // Changing the directory of a named drive does not make that drive current.
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(dir_text(3), "one\\two");
    EXPECT_EQ(dir_text(), c_text(dir.path()));

    ASSERT_TRUE(int21::select_drive(4));
    ASSERT_TRUE(int21::change_dir("three"));
    EXPECT_EQ(dir_text(), "three");
    // A relative path on another drive starts from that drive's directory.
    EXPECT_EQ(contents("D:..\\in-one"), "D one");
    // ".." never climbs above a drive's root.
    EXPECT_EQ(contents("D:\\..\\..\\at-root"), "D root");
    // D: stands in one\two, so two steps up reach its root and the other two stay there.
    EXPECT_EQ(contents("D:..\\..\\..\\..\\at-root"), "D root");

    ASSERT_TRUE(int21::select_drive(3));
    EXPECT_EQ(dir_text(), "one\\two");
    EXPECT_EQ(dir_text(4), "three");
    ASSERT_TRUE(int21::select_drive(int21::DRIVE_C));
    EXPECT_EQ(process_cwd(), dir.path());
}

TEST_F(drives, a_failed_select_or_change_leaves_everything_as_it_was) {
    write_file(at("plain"), "x");
    // 0, 1, 3 and 25 are letters with no drive behind them; -1, 26 and 200 are no letters at all.
    for (int bad : {-1, 0, 1, 3, 25, 26, 200}) {
        EXPECT_FALSE(int21::select_drive(bad)) << bad;
        EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    }
    EXPECT_EQ(int21::change_dir("NOWHERE").error(), ENOENT);
    EXPECT_EQ(int21::change_dir("plain").error(), ENOTDIR);
    EXPECT_EQ(int21::change_dir("Q:\\").error(), ENODEV);
    EXPECT_EQ(dir_text(), c_text(dir.path()));
    EXPECT_FALSE(int21::current_dir_text(5));
}

TEST_F(drives, change_dir_makes_bare_names_open_in_the_new_directory) {
    make_dir(at("Sub"));
    write_file(at("Sub/inside.txt"), "found");
    ASSERT_TRUE(int21::change_dir("SUB"));
    EXPECT_EQ(contents("inside.txt"), "found");
    // The text keeps the folder's own spelling, although the change was asked for as SUB.
    EXPECT_EQ(dir_text(), c_text(dir.path()) + "\\Sub");
}

TEST_F(drives, the_change_back_returns_to_the_folder_left_even_when_it_moved) {
    make_dir(at("Old"));
    make_dir(at("Other"));
    write_file(at("Old/marker"), "the folder left");
    ASSERT_TRUE(int21::change_dir("Old"));
    // dir_text leaves out the leading backslash; putting it back makes the path start at the
    // drive's root, whatever directory is current later.
    std::string left = "\\" + dir_text();
    ASSERT_TRUE(int21::change_dir("..\\Other"));
    // From here the path in left names nothing on the host, so the change back succeeds only if
    // the folder just left is itself remembered.
    ASSERT_EQ(rename(at("Old").c_str(), at("New").c_str()), 0);
    ASSERT_TRUE(int21::change_dir(left));
    EXPECT_EQ(contents("marker"), "the folder left");
    // Any other way there asks the host, which knows no Old any more.
    ASSERT_TRUE(int21::change_dir("..\\Other"));
    ASSERT_TRUE(int21::change_dir("\\"));
    EXPECT_EQ(int21::change_dir(left).error(), ENOENT);
}

}  // namespace

namespace {

using testsupport::make_dir;
using testsupport::write_file;

TEST(drive_map, entries_are_a_letter_and_a_colon_in_either_case) {
    // An entry counts only if it is exactly one letter from A to Z and a colon. The accented
    // letter fails because it takes two bytes in UTF-8.
    struct {
        const char* name;
        int drive;
    } cases[] = {{"c:", 2}, {"C:", 2}, {"d:", 3}, {"Z:", 25}, {"a:", 0}, {"com1", -1}, {"d::", -1},
                 {"1:", -1}, {":", -1}, {"dd", -1}, {"d", -1}, {"\xc3\xa9:", -1}, {"lpt1", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(int21::drive_of_entry(c.name), c.drive) << c.name;
}

// A drive map in a temporary folder, named by DOSDRIVES, with the working
// directory set before the table is set up anew.
class mapped : public ::testing::Test {
protected:
    testsupport::temp_dir root;   // the folders the letters point to
    testsupport::temp_dir map;    // the links
    std::string saved_cwd;

    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_cwd = buf;
        testsupport::forget_drive_map();
        // The last argument replaces a value already set. The table is not set up yet, so a test
        // can still add links or name another map.
        setenv("DOSDRIVES", map.path().c_str(), 1);
    }
    void TearDown() override {
        // Going back comes first, because reset_drives works from the working directory and would
        // otherwise start in this test's folder.
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        testsupport::forget_drive_map();
        int21::reset_drives();
    }
    // symlink does not look at its target, so dangling entries can be made too.
    void link(const std::string& entry, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (map / entry).c_str()), 0) << entry;
    }
    void start_in(const std::string& host_dir) {
        // The order matters: reset_drives chooses the current drive from the working directory it
        // finds.
        ASSERT_EQ(chdir(host_dir.c_str()), 0);
        int21::reset_drives();
    }
};

TEST_F(mapped, letters_from_links_and_what_cannot_be_selected) {
    make_dir(root / "dee");
    make_dir(root / "eee");
    make_dir(root / "upper");
    write_file(root / "dee/marker", "D");
    write_file(root / "eee/marker", "E");
    write_file(root / "upper/marker", "upper");
    write_file(root / "plain", "not a folder");
    link("d:", root / "dee");
    link("D:", root / "upper");      // the lower-case entry counts
    link("E:", root / "eee");        // letters are case-blind
    link("f:", root / "missing");    // dangling
    link("g:", root / "plain");      // not a folder
    link("com1", "/dev/null");       // Wine's device entries
    link("h::", root / "dee");
    start_in(root.path());

    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);  // no c: in the map: the host root
    EXPECT_EQ(contents("D:marker"), "D");
    EXPECT_EQ(contents("e:\\marker"), "E");
    // F: dangles, G: is a file and "h::" is no valid entry; the other letters have no entry.
    for (int letter : {5, 6, 7, 0, 1, 8, 25}) EXPECT_EQ(int21::select_drive(letter).error(), ENODEV) << letter;
    ASSERT_TRUE(int21::select_drive(3));
    EXPECT_EQ(dir_text(), "");
    EXPECT_EQ(contents("marker"), "D");
    EXPECT_EQ(contents("C:" + root.path() + "/eee/marker"), "E");
}

TEST_F(mapped, the_current_drive_is_the_deepest_folder_holding_the_working_directory) {
    make_dir(root / "outer/inner/work/deeper");
    link("d:", root / "outer");
    // E: lies inside D:, so both hold the working directory, as does C: at the host's root. The
    // longest match, E:, has to win.
    link("e:", root / "outer/inner");
    start_in(root / "outer/inner/work/deeper");
    EXPECT_EQ(int21::current_drive(), 4);
    EXPECT_EQ(dir_text(), "work\\deeper");
    EXPECT_EQ(dir_text(3), "");                        // every other drive at its root
    EXPECT_EQ(dir_text(int21::DRIVE_C), "");
    // ".." stops at the drive's root.
    ASSERT_TRUE(int21::change_dir("..\\..\\..\\.."));
    EXPECT_EQ(dir_text(), "");
}

TEST_F(mapped, a_wine_map_makes_drive_c_of_drive_c_and_z_of_the_rest) {
    make_dir(root / "prefix/drive_c/windows/system32");
    make_dir(root / "prefix/dosdevices");
    make_dir(root / "elsewhere");
    setenv("DOSDRIVES", (root / "prefix/dosdevices").c_str(), 1);
    // A relative link target is resolved from the folder holding the link, so this leads to
    // prefix/drive_c.
    ASSERT_EQ(symlink("../drive_c", (root / "prefix/dosdevices/c:").c_str()), 0);
    ASSERT_EQ(symlink("/", (root / "prefix/dosdevices/z:").c_str()), 0);
    start_in(root / "prefix/drive_c/windows");
    EXPECT_EQ(int21::current_drive(), int21::DRIVE_C);
    EXPECT_EQ(dir_text(), "windows");
    // Only Z:, the host's root, holds this folder, since C: is now drive_c.
    start_in(root / "elsewhere");
    EXPECT_EQ(int21::current_drive(), 25);
    EXPECT_EQ(dir_text(), c_text(root / "elsewhere"));
    EXPECT_EQ(dir_text(int21::DRIVE_C), "");
}

TEST_F(mapped, no_drive_may_hold_the_working_directory) {
    make_dir(root / "drive_c");
    make_dir(root / "elsewhere");
    // With c: in the map, C: is no longer the host's root, which leaves the other folder on no
    // drive.
    link("c:", root / "drive_c");
    start_in(root / "elsewhere");
    EXPECT_EQ(int21::drives_ready().error(), ENOENT);
    EXPECT_EQ(int21::current_drive(), int21::NO_DRIVE);
    EXPECT_EQ(int21::working_dir_host_path(), root / "elsewhere");
    // The failure does not stick: starting again inside C: with the same map makes the drives
    // ready.
    start_in(root / "drive_c");
    EXPECT_TRUE(int21::drives_ready());
}

}  // namespace
