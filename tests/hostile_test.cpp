// What users meet on old disks and copied shares: files that are not files,
// names DOS never had, folders that are gone or too deep, file systems
// without extended attributes. Each case has one clear outcome.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using namespace std::string_literals;

class hostile : public ::testing::Test {
protected:
    temp_dir dir;
    std::string dos = dos_upper(dir.path());
};

TEST_F(hostile, things_that_are_not_files_are_never_matched_or_opened) {
    copy_index("CUST.NDX", dir / "REAL.NTX");
    ASSERT_EQ(mkfifo((dir / "FIFO.NTX").c_str(), 0644), 0);
    make_dir(dir / "FOLDER.NTX");
    ASSERT_EQ(symlink("nothing-here", (dir / "DANGLING.NTX").c_str()), 0);
    ASSERT_EQ(symlink("LOOP.NTX", (dir / "LOOP.NTX").c_str()), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = dir / "SOCK.NTX";
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // A FIFO opened for reading would wait for a writer: the run ending at
    // all shows it was never opened.
    auto r = run(keylist_bin(), {"*.NTX"}, dir.path());
    EXPECT_EQ(r.out, entry(dos, "REAL.NTX", "CUSTNO"));
    // setmark follows no link a wildcard finds, and says so: status 1.
    r = run(setmark_bin(), {"*.NTX", "+A"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Link DANGLING.NTX not followed\r\n\r\nLink LOOP.NTX not followed\r\n\r\n" + changed("REAL.NTX"));
    close(s);
}

TEST_F(hostile, an_unreadable_index_is_reported_and_the_listing_goes_on) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    chmod(dir.path().c_str(), 0755);
    copy_index("CUST.NDX", dir / "A.NDX");
    copy_index("CUST.NDX", dir / "SECRET.NDX");
    copy_index("CUST.NDX", dir / "Z.NDX");
    chmod((dir / "SECRET.NDX").c_str(), 0600);
    auto r = run_unprivileged(keylist_bin(), {"*.NDX"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, entry(dos, "A.NDX", "CUSTNO") + "\aError opening file " + dos + "\\SECRET.NDX\r\n\r\n" +
                         entry(dos, "Z.NDX", "CUSTNO"));
}

TEST_F(hostile, a_sparse_file_over_4_gib_is_probed_and_changed_like_any_other) {
    copy_index("CUST.NDX", dir / "HUGE.NDX");
    ASSERT_EQ(truncate((dir / "HUGE.NDX").c_str(), (5LL << 30) + 7), 0);
    EXPECT_EQ(run(keylist_bin(), {"*.NDX"}, dir.path()).out, entry(dos, "HUGE.NDX", "CUSTNO"));
    EXPECT_EQ(run(setmark_bin(), {"HUGE.NDX", "+R"}, dir.path()).err, changed("HUGE.NDX"));
    EXPECT_EQ(stored_value(dir / "HUGE.NDX"), "0x1\0"s);
}

TEST_F(hostile, names_dos_never_had) {
    // Blanks, line ends and bytes above 7Fh are names like any other; a
    // control byte is shown as "?". A backslash cannot stand in a DOS name:
    // DOS would read it as a separator, so such a file is never matched.
    for (const char* n : {"my index.ntx", "two\nlines.ntx", "\xc3\xadndice.ntx", "back\\slash.ntx"})
        copy_index("CUST.NDX", dir / n);
    auto r = run(keylist_bin(), {"*.ntx"}, dir.path());
    EXPECT_EQ(r.out, entry(dos, "my index.ntx", "CUSTNO") + entry(dos, "two?lines.ntx", "CUSTNO") +
                         entry(dos, "\xc3\xadndice.ntx", "CUSTNO"));
    r = run(setmark_bin(), {"*.ntx", "+A"}, dir.path());
    EXPECT_EQ(r.err, changed("my index.ntx") + changed("two?lines.ntx") + changed("\xc3\xadndice.ntx"));
    EXPECT_EQ(stored_value(dir / "back\\slash.ntx"), "<none>");
    // Error messages upper-case ASCII letters only.
    write_file(dir / "\xc3\xadtem.ntx", "short");
    r = run(keylist_bin(), {"\xc3\xad*.ntx"}, dir.path());
    EXPECT_EQ(r.out, entry(dos, "\xc3\xadndice.ntx", "CUSTNO") + "\aInvalid index file format:  " + dos +
                         "\\\xc3\xadTEM.NTX\r\n\r\n");
}

TEST_F(hostile, a_deleted_current_directory_is_empty_and_can_be_returned_to) {
    make_dir(dir / "gone");
    make_dir(dir / "data");
    copy_index("CUST.NDX", dir / "data/KEPT.NDX");
    std::string data = "C:" + dir.path() + "/data/*.NDX";
    // The shell enters the folder, removes it, and runs the programs there.
    std::string script = "cd gone && rmdir ../gone && '" + keylist_bin() + "' '*.NDX' '" + data + "'; echo \"status $?\"; '" +
                         setmark_bin() + "' '*.NDX' +A; echo \"status $?\"";
    auto r = run("/bin/sh", {"-c", script}, dir.path());
    // The absolute pattern still lists; afterwards keylist is back in the
    // deleted folder, which holds nothing.
    EXPECT_EQ(r.out, entry(dos + "\\DATA", "KEPT.NDX", "CUSTNO") + "\aNo matching files found:  " + dos +
                         "\\GONE (DELETED)\\*.NDX\r\n\r\nstatus 1\nstatus 1\n");
    EXPECT_EQ(r.err, "\aNo matching files found:  *.NDX\r\n\r\n");
}

TEST_F(hostile, folders_deeper_than_the_host_names) {
    // 18 levels of 250 characters: over 4,500 bytes, more than a host path
    // may hold. Made step by step through descriptors.
    std::string level(250, 'x');
    int fd = make_deep_folders(dir.path(), 18, level);
    int file = openat(fd, "DEEP.NDX", O_CREAT | O_WRONLY, 0644);
    std::string data = index_data("CUST.NDX");
    ASSERT_EQ(write(file, data.data(), data.size()), ssize_t(data.size()));
    close(file);

    ASSERT_EQ(mkdirat(fd, "sub", 0755), 0);
    int sub = openat(fd, "sub", O_DIRECTORY | O_RDONLY);
    file = openat(sub, "SUB.NDX", O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(write(file, data.data(), data.size()), ssize_t(data.size()));
    close(file);
    close(sub);
    file = openat(fd, "../UP.NDX", O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(write(file, data.data(), data.size()), ssize_t(data.size()));
    close(file);

    // Named by a path longer than the host takes in one piece: found name
    // by name.
    std::string deep = dir.path(), deep_text = dos;
    for (int i = 0; i < 18; ++i) {
        deep += "/" + level;
        deep_text += "\\" + std::string(250, 'X');
    }
    auto r = run(keylist_bin(), {deep + "/*.NDX"}, dir.path());
    EXPECT_EQ(r.out, entry(deep_text, "DEEP.NDX", "CUSTNO"));
    r = run(setmark_bin(), {deep + "/*.NDX", "+A"}, dir.path());
    EXPECT_EQ(r.err, changed("DEEP.NDX"));

    // Started down there, relative patterns work, and the directory is
    // shown whole.
    r = run_at(fd, keylist_bin(), {"*.NDX", "sub\\*.NDX", ".\\*.NDX", "..\\*.NDX"});
    EXPECT_EQ(r.out, entry("C:..", "UP.NDX", "CUSTNO") + entry("C:.", "DEEP.NDX", "CUSTNO") +
                         entry("C:SUB", "SUB.NDX", "CUSTNO") + entry(deep_text, "DEEP.NDX", "CUSTNO"));
    r = run_at(fd, setmark_bin(), {"sub/*.NDX", "+H"});
    EXPECT_EQ(r.err, changed("SUB.NDX"));
    file = openat(fd, "sub/SUB.NDX", O_RDONLY);
    char value[16];
    ssize_t n = fgetxattr(file, "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? std::size_t(n) : 0), "0x2\0"s);
    close(file);
    close(fd);
}

// ramfs keeps no extended attributes, like sshfs and many network file
// systems: R lives in the write bits there, A, H and S nowhere.
TEST_F(hostile, a_file_system_without_extended_attributes) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
    make_dir(dir / "ram");
    if (mount("dosutils-test", (dir / "ram").c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a ramfs here: " << std::strerror(errno);
    struct unmount {
        std::string at;
        ~unmount() { umount(at.c_str()); }
    } unmount_at_end{dir / "ram"};
    copy_index("CUST.NDX", dir / "ram/INDEX.NDX");
    const std::string not_kept = "\aError changing attributes of file INDEX.NDX: the file system keeps no DOS attributes\r\n\r\n";
    struct change {
        const char* text;
        unsigned mode_before, mode_after;
        int status;
        std::string err;
    };
    const change changes[] = {
        {"+R", 0644, 0444, 0, "Attributes of file INDEX.NDX successfully changed\r\n\r\n"},
        {"-R", 0444, 0644, 0, "Attributes of file INDEX.NDX successfully changed\r\n\r\n"},
        {"-A", 0644, 0644, 0, "Attributes of file INDEX.NDX successfully changed\r\n\r\n"},  // no change of A
        {"+H", 0644, 0644, 1, not_kept},
        {"+A", 0644, 0644, 1, not_kept},
        {"+S", 0644, 0644, 1, not_kept},
        {"+HR", 0644, 0644, 1, not_kept},  // nothing half done: R is not set either
        {"-R+A", 0444, 0444, 1, not_kept},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.text);
        chmod((dir / "ram/INDEX.NDX").c_str(), c.mode_before);
        auto set = run(setmark_bin(), {"*.NDX", c.text}, dir / "ram");
        EXPECT_EQ(set.err, c.err);
        EXPECT_EQ(set.status, c.status);
        EXPECT_EQ(file_mode(dir / "ram/INDEX.NDX"), c.mode_after);
    }
    // Listed (nothing stored means nothing hidden), R from the write bits;
    // the listing says once that the other bits are not kept.
    copy_index("CUST.NDX", dir / "ram/OTHER.NDX");
    chmod((dir / "ram/INDEX.NDX").c_str(), 0444);
    chmod((dir / "ram/OTHER.NDX").c_str(), 0644);
    auto listed = run(keylist_bin(), {"INDEX.NDX"}, dir / "ram");
    EXPECT_EQ(listed.out, entry(dos + "\\RAM", "INDEX.NDX", "CUSTNO"));
    auto list = run(setmark_bin(), {"--list", "*.NDX"}, dir / "ram");
    std::string ram = "C:" + dir.path() + "/ram";
    for (char& c : ram)
        if (c == '/') c = '\\';
    EXPECT_EQ(list.out, "   R  " + ram + "\\INDEX.NDX\r\n      " + ram + "\\OTHER.NDX\r\n");
    EXPECT_EQ(list.err, "setmark: The file system of " + ram + "\\INDEX.NDX keeps no DOS attributes: R is shown from the "
                        "write bits, A, H and S are not kept there\n");
    EXPECT_EQ(list.status, 0);
}

TEST_F(hostile, a_closed_pipe_is_quiet_also_when_the_broken_pipe_signal_is_ignored) {
    for (int i = 0; i < 20; ++i) copy_index("CUST.NDX", dir / testsupport::cat("F", std::to_string(i), ".NDX"));
    std::string many;
    for (int i = 0; i < 3000; ++i) many += " '*.NDX'";
    auto r = run("/bin/sh", {"-c", "trap '' PIPE; '" + keylist_bin() + "'" + many + " | head -c 5"}, dir.path());
    EXPECT_EQ(r.out, dos.substr(0, 5));
    EXPECT_EQ(r.err, "");
}

}  // namespace
