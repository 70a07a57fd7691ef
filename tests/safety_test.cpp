// setmark run as root, or as an ordinary user, in a folder an ordinary user
// controls: links, swaps, names that look like DOS paths, signals, refused
// changes. Every outside "victim" lives in the test's own temporary tree.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A sanitizer reserves address space far beyond any memory limit a test
// sets: those tests are left out of sanitizer builds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UNDER_SANITIZER 1
#endif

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

file_state state_of(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat failed on " + path);
    return {static_cast<unsigned>(st.st_mode & 07777), stored_value(path), st.st_ctim};
}

// Waits for `done`, checking every millisecond, for at most ten seconds.
bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Until the coarse clock the host stamps change times with has passed the
// change time of `path`: a change made afterwards moves it for certain.
void let_ctime_tick(const std::string& path) {
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(wait_until([&] {
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec);
    }));
}

// A program whose standard error is a pipe that is full before it starts:
// its first message waits in write(2) until the test reads the pipe. What
// the program did before that message is done; nothing after it is.
class held_run {
public:
    held_run(const std::vector<std::string>& argv, const std::string& cwd) {
        int p[2];
        if (pipe(p) != 0) throw std::runtime_error("pipe failed");
        fcntl(p[1], F_SETPIPE_SZ, 4096);
        fill_ = static_cast<std::size_t>(fcntl(p[1], F_GETPIPE_SZ));
        std::string fill(fill_, '.');
        if (write(p[1], fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) throw std::runtime_error("fill");
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(p[1], 2);
            close(p[0]);
            close(p[1]);
            forget_drive_map();
            if (chdir(cwd.c_str()) != 0) _exit(126);
            exec_program(argv);
        }
        close(p[1]);
        err_ = p[0];
    }
    ~held_run() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }
    // The program waits to write its first message.
    bool waits_to_write() const {
        return wait_until([this] {
            std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
            long nr = -1;
            std::string fd;
            f >> nr >> fd;
            return nr == SYS_write && fd == "0x2";
        });
    }
    // Reads standard error to its end and waits for the program.
    run_result finish() {
        run_result r;
        char buf[65536];
        ssize_t n;
        while ((n = read(err_, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
        r.err.erase(0, fill_);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        else r.signal = WTERMSIG(status);
        return r;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::size_t fill_ = 0;
};

std::string not_followed(const std::string& name) { return "Link " + name + " not followed\r\n\r\n"; }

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

TEST_F(safety, a_planted_link_to_a_file_outside_is_left_alone) {
    user_file("A.TXT");
    user_file("Z.TXT");
    ASSERT_EQ(symlink("../outside/VICTIM.TXT", at("B.TXT").c_str()), 0);
    lchown(at("B.TXT").c_str(), 65534, 65534);
    let_ctime_tick(victim);
    file_state before = state_of(victim);

    auto r = run(setmark_bin(), {"*.TXT", "-R", "+S", "+H"}, home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("A.TXT") + not_followed("B.TXT") + changed("Z.TXT"));
    EXPECT_EQ(stored_value(at("A.TXT")), "0x6\0"s);
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
    EXPECT_TRUE(S_ISLNK([&] { struct stat st; lstat(at("B.TXT").c_str(), &st); return st.st_mode; }()));

    // The listing does not follow it either.
    r = run(setmark_bin(), {"--list", "B.TXT", "*.TXT"}, home);
    std::string dos = "C:" + [&] {
        std::string p = home;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }();
    EXPECT_EQ(r.err, "setmark: Link " + dos + "\\B.TXT not followed\n");
    EXPECT_NE(r.out.find("   R  " + dos + "\\B.TXT"), std::string::npos) << r.out;

    if (can_run_unprivileged()) {
        // (A and Z are system files now, which a change never finds.)
        r = run_unprivileged(setmark_bin(), {"*.TXT", "+A"}, home);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, not_followed("B.TXT"));
    }
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
}

TEST_F(safety, a_link_the_pattern_names_is_followed_and_keylist_follows_links) {
    user_file("T.TXT");
    ASSERT_EQ(symlink("T.TXT", at("L.TXT").c_str()), 0);
    auto r = run(setmark_bin(), {"L.TXT", "+A"}, home);
    EXPECT_EQ(r.err, changed("L.TXT"));
    EXPECT_EQ(stored_value(at("T.TXT")), "0x20\0"s);

    copy_index("CUST.NDX", root / "outside/REAL.NDX");
    ASSERT_EQ(symlink("../outside/REAL.NDX", at("K.NDX").c_str()), 0);
    EXPECT_EQ(run(keylist_bin(), {"*.NDX"}, home).out, entry(dos_upper(home), "K.NDX", "CUSTNO"));
}

TEST_F(safety, a_file_turned_into_a_link_before_its_turn_is_left_alone_and_messages_come_as_they_happen) {
    if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "needs /proc/PID/syscall to see a program wait";
    user_file("A.TXT");
    user_file("B.TXT");
    let_ctime_tick(victim);
    file_state before = state_of(victim);
    held_run run({setmark_bin(), "*.TXT", "+H"}, home);
    // The folder has been read and A changed; its message waits to go out.
    ASSERT_TRUE(run.waits_to_write());
    EXPECT_EQ(stored_value(at("A.TXT")), "0x2\0"s);
    EXPECT_EQ(stored_value(at("B.TXT")), "<none>") << "B was changed before A's message went out";
    // B becomes a link to the file outside before its turn.
    ASSERT_EQ(unlink(at("B.TXT").c_str()), 0);
    ASSERT_EQ(symlink("../outside/VICTIM.TXT", at("B.TXT").c_str()), 0);
    auto r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, changed("A.TXT") + not_followed("B.TXT"));
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
}

TEST_F(safety, a_signal_between_the_grant_and_the_final_mode_leaves_the_file_whole) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
    user_file("F.TXT", 0444);
    user_file("G.TXT", 0444);
    // SIGTERM arrives as the value is written, after write permission was
    // granted for it and before it is taken away again.
    auto r = testsupport::run("strace", {"-f", "-o", "/dev/null", "-e", "trace=setxattr,fsetxattr", "-e",
                                         "inject=setxattr,fsetxattr:signal=TERM:when=1", "setpriv", "--reuid=65534",
                                         "--regid=65534", "--clear-groups", "--", setmark_bin(), "*.TXT", "+H"},
                              home);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.err.substr(0, changed("F.TXT").size()), changed("F.TXT"));
    EXPECT_EQ(file_mode(at("F.TXT")), 0444u);
    EXPECT_EQ(stored_value(at("F.TXT")), "0x3\0"s);
    // The run ended after that file.
    EXPECT_EQ(stored_value(at("G.TXT")), "<none>");
    EXPECT_EQ(file_mode(at("G.TXT")), 0444u);
}

TEST_F(safety, a_change_the_host_would_refuse_changes_nothing) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    // Root's files in the user's folder: one the user may write but not
    // chmod, one the user may not write.
    write_file(at("W.TXT"), "w");
    chmod(at("W.TXT").c_str(), 0666);
    write_file(at("R.TXT"), "r");
    chmod(at("R.TXT").c_str(), 0644);
    let_ctime_tick(at("W.TXT"));
    let_ctime_tick(at("R.TXT"));
    file_state w = state_of(at("W.TXT")), rd = state_of(at("R.TXT"));
    auto r = run_unprivileged(setmark_bin(), {"W.TXT", "+R"}, home);
    EXPECT_EQ(r.err, failed("W.TXT"));
    EXPECT_TRUE(state_of(at("W.TXT")) == w) << "mode, value or change time moved";
    r = run_unprivileged(setmark_bin(), {"R.TXT", "+A"}, home);
    EXPECT_EQ(r.err, failed("R.TXT"));
    EXPECT_TRUE(state_of(at("R.TXT")) == rd) << "mode, value or change time moved";
    // A change that writes nothing keeps the change time too.
    user_file("U.TXT");
    store_value(at("U.TXT"), "0x20");
    let_ctime_tick(at("U.TXT"));
    file_state u = state_of(at("U.TXT"));
    r = run_unprivileged(setmark_bin(), {"U.TXT", "+A"}, home);
    EXPECT_EQ(r.err, changed("U.TXT"));
    EXPECT_TRUE(state_of(at("U.TXT")) == u);
}

TEST_F(safety, a_folder_that_cannot_be_read_is_said_so_with_status_1) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    std::string locked = root / "locked";
    make_dir(locked);
    write_file(locked + "/A.TXT", "a");
    copy_index("CUST.NDX", locked + "/A.NTX");
    chmod(locked.c_str(), 0711);
    std::string text = "Cannot read folder " + dos_upper(locked).substr(0, 2) + [&] {
        std::string p = locked;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }() + ": Permission denied";
    // The DOS form's message, and the plain line of --list and --json.
    std::string message = "\a" + text + "\r\n\r\n";
    auto r = run_unprivileged(setmark_bin(), {"*.TXT", "+A"}, locked);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    r = run_unprivileged(setmark_bin(), {"--list"}, locked);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setmark: " + text + "\n");
    r = run_unprivileged(keylist_bin(), {"*.NTX"}, locked);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    r = run_unprivileged(keylist_bin(), {"--json", "*.NTX"}, locked);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keylist: " + text + "\n");
}

TEST_F(safety, a_run_with_few_descriptors_says_so_with_status_1) {
    user_file("A.TXT");
    copy_index("CUST.NDX", at("A.NTX"));
#if defined(__SANITIZE_ADDRESS__)
    // UBSan checks a dynamic type by testing the memory it reads through a
    // pipe of its own; with no descriptor left that test fails, and the
    // check takes a sound object for one without a valid vptr.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    // The fewest descriptors with which the programs start at all: the
    // folder's own descriptor is then one too many.
    for (const auto& [program, args, stream] :
         {std::tuple{setmark_bin(), std::string("'*.TXT' +A"), 2}, std::tuple{keylist_bin(), std::string("'*.NTX'"), 1}}) {
        run_result r;
        int n = 3;
        for (; n < 16; ++n) {
            r = run("/bin/sh", {"-c", "ulimit -n " + std::to_string(n) + "; exec '" + program + "' " + args}, home);
            // 127: too few for the loader; 2: too few for the drive table.
            if (r.status != 127 && r.status != 2) break;
        }
        ASSERT_LT(n, 16) << program;
        EXPECT_EQ(r.status, 1) << program;
        std::string p = home;
        for (char& c : p)
            if (c == '/') c = '\\';
        EXPECT_EQ(stream == 2 ? r.err : r.out, "\aCannot read folder C:" + p + ": Too many open files\r\n\r\n") << program;
        if (program != setmark_bin()) continue;
        // One more: the folder is read, and the match cannot be opened.
        r = run("/bin/sh", {"-c", "ulimit -n " + std::to_string(n + 1) + "; exec '" + program + "' " + args}, home);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\aCannot open file A.TXT: Too many open files\r\n\r\n");
    }
    EXPECT_EQ(stored_value(at("A.TXT")), "<none>");
}

TEST_F(safety, an_index_that_shrinks_after_it_is_opened_is_an_error_reading_it) {
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
    copy_index("CUST.NDX", at("S.NDX"));
    // keylist stops as its search reads the stored attributes of the file
    // it has just opened (strace says so on its standard error); the file
    // then shrinks to 5 bytes, and keylist goes on to read the header it
    // was told was 1 KiB.
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t tracer = fork();
    if (tracer == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        forget_drive_map();
        if (chdir(home.c_str()) != 0) _exit(126);
        // The leak checker of a sanitizer build cannot run under a tracer.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        exec_program({"strace", "-qq", "-e", "trace=fgetxattr", "-e", "inject=fgetxattr:signal=STOP:when=1",
                      keylist_bin(), "*.NDX"});
    }
    close(out[1]);
    close(err[1]);
    std::string trace;
    char buf[4096];
    ssize_t n;
    while (trace.find("stopped by SIGSTOP") == std::string::npos && (n = read(err[0], buf, sizeof buf)) > 0)
        trace.append(buf, static_cast<std::size_t>(n));
    ASSERT_NE(trace.find("stopped by SIGSTOP"), std::string::npos) << trace;
    ASSERT_EQ(truncate(at("S.NDX").c_str(), 5), 0);
    pid_t keylist = -1;
    std::ifstream kids("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
    ASSERT_TRUE(kids >> keylist);
    kill(keylist, SIGCONT);
    std::string text;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    // strace's trace goes on to its end: a closed pipe would end it.
    while ((n = read(err[0], buf, sizeof buf)) > 0) trace.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    close(err[0]);
    int status;
    waitpid(tracer, &status, 0);
    EXPECT_EQ(text, "\aError reading file:  " + dos_upper(home) + "\\S.NDX\r\n\r\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

#ifndef UNDER_SANITIZER
// The smallest address space limit, in KiB, with which `program` runs.
long smallest_limit(const std::string& program, const std::string& cwd) {
    long lo = 1024, hi = 262144;
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        auto r = run("/bin/sh", {"-c", "ulimit -v " + std::to_string(mid) + "; exec '" + program + "' --list NONE.NONE"},
                     cwd);
        if (r.status == 1) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

TEST_F(safety, running_out_of_memory_is_said_so_with_status_1) {
    std::string many = root / "many";
    make_dir(many);
    for (int i = 0; i < 20000; ++i) {
        std::string name = std::to_string(i) + std::string(240, 'n') + ".TXT";
        int fd = open((many + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    long limit = smallest_limit(setmark_bin(), many) + 2048;
    for (const auto& [program, args, stream] : {std::tuple{setmark_bin(), std::string("'*.TXT' +A"), 2},
                                                std::tuple{setmark_bin(), std::string("--list"), 2},
                                                std::tuple{keylist_bin(), std::string("'*.TXT'"), 1}}) {
        auto r = run("/bin/sh", {"-c", "ulimit -v " + std::to_string(limit) + "; exec '" + program + "' " + args}, many);
        EXPECT_EQ(r.signal, 0) << program << " " << args;
        EXPECT_EQ(r.status, 1) << program << " " << args;
        // --list's messages are plain lines.
        EXPECT_EQ(stream == 2 ? r.err : r.out, args == "--list" ? "setmark: Out of memory\n" : "\aOut of memory\r\n\r\n")
            << program << " " << args;
    }
}

TEST_F(safety, a_long_typed_answer_is_read_in_bounded_memory) {
    user_file("X.TXT");
    long limit = smallest_limit(setmark_bin(), home) + 8192;
    std::string line(100 << 20, ' ');
    line[0] = 'h';
    line[line.size() / 2] = 'r';  // past what is kept: dropped
    auto r = run("/bin/sh", {"-c", "ulimit -v " + std::to_string(limit) + "; exec '" + setmark_bin() + "' X.TXT"}, home,
                 line + "\n+\n");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(changed("X.TXT")), std::string::npos) << r.err.substr(0, 200);
    EXPECT_EQ(stored_value(at("X.TXT")), "0x2\0"s);
    // A typed pattern too long to be one is not cut: it matches nothing.
    r = run("/bin/sh", {"-c", "ulimit -v " + std::to_string(limit) + "; exec '" + setmark_bin() + "' +A"}, home,
            "X.TXT" + line + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "\r\n\r\nPlease enter filename:  ");
}
#endif

}  // namespace
