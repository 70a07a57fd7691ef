// Links as this layer follows them, in process and on real folders: only
// those whose owner is the user or root, at every step of a path; the
// case-blind lookup never takes a link over a folder of another spelling;
// ".." is the parent of the folder held, or, for one reached through a
// link, the folder the way keeps; a drive map's entry is a link like any.
#include "current_dir.h"
#include "drives.h"
#include "host_fixture.h"
#include "links.h"
#include "lookup.h"
#include "search.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::make_dir;
using testsupport::read_file;
using testsupport::write_file;

// Links another user owns exist only where root can make them.
class links : public host_test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make links another user owns";
        host_test::SetUp();
        make_dir(at("real/sub"));
        make_dir(at("outside"));
        write_file(at("real/sub/IN.TXT"), "in");
        write_file(at("outside/OUT.TXT"), "out");
    }
    // A link at `name` to `target`, owned by `uid`.
    void link(const std::string& target, const std::string& name, uid_t uid) {
        ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
        ASSERT_EQ(lchown(at(name).c_str(), uid, uid), 0) << name;
    }
    // The names of the folder a DOS path leads to, joined, or its error.
    std::string folder(const std::string& dos) {
        auto f = int21::find_dir(dos);
        if (!f) return "<" + std::to_string(f.error()) + ">";
        std::string out;
        for (const auto& n : f->names) out += "/" + n;
        return out;
    }
    // The contents of the file a DOS path names, or the error.
    std::string contents(const std::string& dos) {
        auto f = int21::open_file(dos, O_RDONLY);
        if (!f) return testsupport::cat("<", std::to_string(f.error()), ">");
        char buf[64];
        ssize_t n = read(f->fd.get(), buf, sizeof buf);
        return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    std::string here() const { return dir.path(); }
};

TEST_F(links, only_links_of_the_user_or_root_are_followed_at_every_step) {
    link("real", "mine", 0);
    link("outside", "planted", 65534);
    link("../planted", "real/up", 0);  // root's link, through another's
    EXPECT_EQ(folder("mine\\sub"), here() + "/mine/sub");
    EXPECT_EQ(contents("mine\\sub\\IN.TXT"), "in");
    EXPECT_EQ(folder("planted"), "<" + std::to_string(int21::LINK_REFUSED) + ">");
    EXPECT_EQ(int21::refused_link(), "planted");
    EXPECT_EQ(folder("real\\..\\real\\up"), "<" + std::to_string(int21::LINK_REFUSED) + ">");
    EXPECT_EQ(int21::refused_link(), "real\\..\\real\\up");
    // A planted link in a file's place is not opened either.
    link("outside/OUT.TXT", "real/sub/LINK.TXT", 65534);
    EXPECT_EQ(contents("real\\sub\\LINK.TXT"), "<" + std::to_string(int21::LINK_REFUSED) + ">");
    // The host path walk keeps the rule, and the host's limit of links.
    EXPECT_FALSE(int21::walk_host_path(AT_FDCWD, "planted/OUT.TXT"));
    EXPECT_TRUE(int21::walk_host_path(AT_FDCWD, "mine/sub/IN.TXT"));
    EXPECT_TRUE(int21::walk_host_path(AT_FDCWD, "planted", false));
    link("loop", "loop", 0);
    EXPECT_EQ(int21::walk_host_path(AT_FDCWD, "loop").error(), ELOOP);
}

TEST_F(links, the_case_blind_lookup_takes_a_folder_before_a_link) {
    // SUB is typed; the folder is sub, and another user planted Sub, which
    // comes first in byte order.
    make_dir(at("case/sub"));
    write_file(at("case/sub/F.TXT"), "the folder");
    link("../outside", "case/Sub", 65534);
    EXPECT_EQ(folder("case\\SUB"), here() + "/case/sub");
    EXPECT_EQ(contents("case\\SUB\\F.TXT"), "the folder");
    // A file of another spelling is no folder, and a link the user owns is
    // followed when no folder is there.
    make_dir(at("case2"));
    write_file(at("case2/SUB"), "a file");
    link("../real/sub", "case2/Sub", 0);
    EXPECT_EQ(folder("case2\\sub"), here() + "/case2/Sub");
    // Only another user's link: refused, and said so.
    make_dir(at("case3"));
    link("../outside", "case3/Sub", 65534);
    EXPECT_EQ(folder("case3\\SUB"), "<" + std::to_string(int21::LINK_REFUSED) + ">");
    // The same for a file's name: report.txt, not the link Report.txt.
    write_file(at("case/report.txt"), "the file");
    link("../outside/OUT.TXT", "case/Report.txt", 65534);
    EXPECT_EQ(contents("case\\REPORT.TXT"), "the file");
}

TEST_F(links, dot_dot_is_the_parent_held_whatever_names_do_later) {
    // The current directory real/sub; then real is moved away and a link
    // to outside takes its name. ".." is still the folder that holds sub.
    ASSERT_TRUE(int21::change_dir("real\\sub"));
    ASSERT_EQ(rename(at("real").c_str(), at("moved").c_str()), 0);
    link("outside", "real", 65534);
    write_file(at("moved/UP.TXT"), "up");
    EXPECT_EQ(contents("..\\UP.TXT"), "up");
    EXPECT_EQ(contents("..\\..\\outside\\OUT.TXT"), "out");
    EXPECT_EQ(contents("nosuch\\..\\..\\UP.TXT"), "up");
    // A folder reached through a link keeps the way it came: ".." goes back
    // to the folder that holds the link, not to the link's target's parent.
    ASSERT_TRUE(int21::change_dir("..\\..\\"));
    EXPECT_EQ(contents("outside\\OUT.TXT"), "out");
    link("moved/sub", "via", 0);
    write_file(at("BESIDE.TXT"), "beside the link");
    ASSERT_TRUE(int21::change_dir("via"));
    ASSERT_EQ(rename(at("via").c_str(), at("via-gone").c_str()), 0);
    EXPECT_EQ(contents("..\\BESIDE.TXT"), "beside the link");
    EXPECT_EQ(contents("IN.TXT"), "in");
}

TEST_F(links, a_drive_map_entry_another_user_owns_is_no_drive) {
    make_dir(at("map"));
    link("../outside", "map/e:", 65534);
    link("../real", "map/f:", 0);
    setenv("DOSDRIVES", at("map").c_str(), 1);
    int21::reset_drives();
    EXPECT_EQ(int21::select_drive(4).error(), int21::LINK_REFUSED);
    EXPECT_EQ(int21::refused_drive_link(4), at("map") + "/e:");
    EXPECT_EQ(contents("E:\\OUT.TXT"), testsupport::cat("<", std::to_string(int21::LINK_REFUSED), ">"));
    EXPECT_EQ(int21::refused_link(), at("map") + "/e:");
    EXPECT_EQ(contents("F:\\SUB\\IN.TXT"), "in");
    unsetenv("DOSDRIVES");
}

}  // namespace
