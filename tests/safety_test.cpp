// setmark run as root, or as an ordinary user, in a folder an ordinary user
// controls: links, swaps, names that look like DOS paths, signals, refused
// changes. Every outside "victim" lives in the test's own temporary tree.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

struct file_state {
    unsigned mode = 0;
    std::string value;
    timespec ctime{};
    bool operator==(const file_state& o) const {
        return mode == o.mode && value == o.value && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

[[maybe_unused]] file_state state_of(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat failed on " + path);
    return {static_cast<unsigned>(st.st_mode & 07777), stored_value(path), st.st_ctim};
}

// A tree with a folder the ordinary user owns ("home") and, beside it, a
// folder with a file the user may not touch ("outside/VICTIM.TXT").
class safety : public ::testing::Test {
protected:
    temp_dir root;
    std::string home = root / "home";
    std::string victim = root / "outside/VICTIM.TXT";

    void SetUp() override {
        chmod(root.path().c_str(), 0755);
        make_dir(home);
        make_dir(root / "outside");
        write_file(victim, "victim");
        chmod(victim.c_str(), 0444);
        store_value(victim, "0x1");
        chown(home.c_str(), 65534, 65534);
    }
    std::string at(const std::string& name) const { return home + "/" + name; }
    void user_file(const std::string& name, unsigned mode = 0644) {
        write_file(at(name), name);
        chmod(at(name).c_str(), mode);
        chown(at(name).c_str(), 65534, 65534);
    }
};

TEST_F(safety, a_folder_name_with_backslashes_and_dots_is_one_name) {
    // Taken apart at its backslashes, the working directory would be
    // home, a, .., .., outside, b: ".." would then lead to "outside".
    std::string odd = "a\\..\\..\\outside\\b";
    make_dir(at("a"));
    make_dir(at(odd));
    make_dir(root / "outside/b");
    user_file("UP.TXT");
    write_file(at(odd + "/IN.TXT"), "in");
    copy_index("CUST.NDX", at(odd + "/K.NDX"));
    write_file(root / "outside/OTHER.TXT", "other");

    auto r = run(setmark_bin(), {"..\\*.TXT", "+H"}, at(odd));
    EXPECT_EQ(r.err, changed("UP.TXT"));
    EXPECT_EQ(stored_value(at("UP.TXT")), "0x2\0"s);
    EXPECT_EQ(stored_value(root / "outside/OTHER.TXT"), "<none>");
    EXPECT_EQ(stored_value(victim), "0x1");

    // The folder is shown as it is, and its host path is its own.
    copy_index("CUST.NDX", root / "outside/OUT.NDX");
    r = run(keylist_bin(), {"*.NDX", "..\\*.NDX"}, at(odd));
    EXPECT_EQ(r.out, "\aNo matching files found:  C:..\\*.NDX\r\n\r\n" + entry(dos_upper(at(odd)), "K.NDX", "CUSTNO"));
    r = run(keylist_bin(), {"--json", "*.NDX"}, at(odd));
    EXPECT_NE(r.out.find("\"path\":\"" + home + "/a\\\\..\\\\..\\\\outside\\\\b/K.NDX\""), std::string::npos) << r.out;
    r = run(setmark_bin(), {"--list", "*.TXT"}, at(odd));
    EXPECT_EQ(r.out, "     " + std::string(" C:") + [&] {
        std::string p = home;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }() + "\\" + odd + "\\IN.TXT\r\n");
}

}  // namespace
