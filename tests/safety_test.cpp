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
#include <sys/xattr.h>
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

// A program run under strace, stopped at its `when`th call of `call` until
// the test lets it go on: what it did before that call is done, nothing
// after it is. A fixed moment, not a race.
class stopped_run {
public:
    stopped_run(const std::string& call, int when, const std::vector<std::string>& argv, const std::string& cwd,
                const env_list& env = {}) {
        if (pipe(out_) != 0 || pipe(err_) != 0) throw std::runtime_error("pipe failed");
        tracer_ = fork();
        if (tracer_ == 0) {
            dup2(out_[1], 1);
            dup2(err_[1], 2);
            for (int fd : {out_[0], out_[1], err_[0], err_[1]}) close(fd);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            forget_drive_map();
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            // The leak checker of a sanitizer build cannot run under a tracer.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            std::vector<std::string> full{"strace", "-qq", "-e", "trace=" + call, "-e",
                                          "inject=" + call + ":signal=STOP:when=" + std::to_string(when)};
            full.insert(full.end(), argv.begin(), argv.end());
            exec_program(full);
        }
        close(out_[1]);
        close(err_[1]);
    }
    ~stopped_run() {
        if (tracer_ > 0) {
            kill(tracer_, SIGKILL);
            waitpid(tracer_, nullptr, 0);
        }
        close(out_[0]);
        close(err_[0]);
    }
    // Waits until the program has stopped there (strace says so).
    bool stopped() {
        char buf[4096];
        ssize_t n;
        while (trace_.find("stopped by SIGSTOP") == std::string::npos && (n = read(err_[0], buf, sizeof buf)) > 0)
            trace_.append(buf, static_cast<std::size_t>(n));
        return trace_.find("stopped by SIGSTOP") != std::string::npos;
    }
    // Lets it go on and reads to the end: standard output, and standard
    // error with strace's own lines.
    run_result finish() {
        pid_t program = -1;
        std::ifstream kids("/proc/" + std::to_string(tracer_) + "/task/" + std::to_string(tracer_) + "/children");
        kids >> program;
        if (program > 0) kill(program, SIGCONT);
        run_result r;
        char buf[4096];
        ssize_t n;
        while ((n = read(out_[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
        while ((n = read(err_[0], buf, sizeof buf)) > 0) trace_.append(buf, static_cast<std::size_t>(n));
        r.err = trace_;
        int status;
        waitpid(tracer_, &status, 0);
        tracer_ = -1;
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        else r.signal = WTERMSIG(status);
        return r;
    }

private:
    pid_t tracer_ = -1;
    int out_[2] = {-1, -1}, err_[2] = {-1, -1};
    std::string trace_;
};

bool can_trace() { return system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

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
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed("A.TXT") + not_followed("B.TXT") + changed("Z.TXT"));
    EXPECT_EQ(stored_value(at("A.TXT")), "0x6\0"s);
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
    EXPECT_TRUE(S_ISLNK([&] { struct stat st; lstat(at("B.TXT").c_str(), &st); return st.st_mode; }()));

    // The listing does not follow it either, named (its owner is another
    // user) or found; it is one file, told once.
    r = run(setmark_bin(), {"--list", "B.TXT", "*.TXT"}, home);
    std::string dos = "C:" + [&] {
        std::string p = home;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "setmark: Link " + dos + "\\B.TXT not followed\n");
    EXPECT_EQ(r.out.find("B.TXT"), std::string::npos) << r.out;

    if (can_run_unprivileged()) {
        // The user's own link is not followed either when a wildcard finds
        // it. (A and Z are system files now, which a change never finds.)
        r = run_unprivileged(setmark_bin(), {"*.TXT", "+A"}, home);
        EXPECT_EQ(r.status, 1);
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
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changed("A.TXT") + not_followed("B.TXT"));
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
}

TEST_F(safety, a_signal_in_a_change_ends_the_run_only_once_the_file_is_whole_and_told) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    if (!can_trace()) GTEST_SKIP() << "needs strace, allowed to trace";
    // +H on a file its owner may not write: write permission is granted,
    // the value written, the mode set back, the message written. A signal
    // that ends the program arrives at one of those calls.
    struct {
        int sig;
        const char* call;
        int when;
    } cases[] = {
        {SIGTERM, "setxattr,fsetxattr", 1}, {SIGPIPE, "setxattr,fsetxattr", 1}, {SIGXFSZ, "setxattr,fsetxattr", 1},
        {SIGPWR, "setxattr,fsetxattr", 1},  {SIGRTMIN + 1, "setxattr,fsetxattr", 1}, {SIGIO, "setxattr,fsetxattr", 1},
        {SIGUSR1, "chmod,fchmod,fchmodat", 2}, {SIGSYS, "chmod,fchmod,fchmodat", 2}, {SIGHUP, "write", 1},
    };
    for (const auto& c : cases) {
#ifdef UNDER_SANITIZER
        // A sanitizer's runtime writes to a pipe of its own: the program's
        // first write is not its own there.
        if (std::string_view(c.call) == "write") continue;
#endif
        for (const char* f : {"F.TXT", "G.TXT"}) {
            user_file(f, 0444);
            removexattr(at(f).c_str(), "user.DOSATTRIB");
        }
        std::string call = c.call, sig = std::to_string(c.sig);
        auto r = testsupport::run("strace", {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                             "inject=" + call + ":signal=" + sig + ":when=" + std::to_string(c.when),
                                             "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                             setmark_bin(), "*.TXT", "+H"},
                                  home);
        std::string what = "signal " + sig + " at " + call;
        EXPECT_EQ(r.signal, c.sig) << what;
        // The file is whole and its message written; the run ended there.
        EXPECT_EQ(r.err, changed("F.TXT")) << what;
        EXPECT_EQ(file_mode(at("F.TXT")), 0444u) << what;
        EXPECT_EQ(stored_value(at("F.TXT")), "0x3\0"s) << what;
        EXPECT_EQ(stored_value(at("G.TXT")), "<none>") << what;
        EXPECT_EQ(file_mode(at("G.TXT")), 0444u) << what;
    }
}

TEST_F(safety, a_file_under_a_lease_is_in_use_and_the_run_goes_on) {
    user_file("A.TXT");
    user_file("B.TXT");
    user_file("C.TXT");
    copy_index("CUST.NDX", at("B.NDX"));
    // The test holds a write lease on B, as a program sharing it would; the
    // lease breaker's signal is not wanted here.
    struct sigaction ignore{}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &saved);
    int b = open(at("B.TXT").c_str(), O_RDWR);
    int k = open(at("B.NDX").c_str(), O_RDWR);
    ASSERT_GE(b, 0);
    bool leased = fcntl(b, F_SETLEASE, F_WRLCK) == 0 && fcntl(k, F_SETLEASE, F_WRLCK) == 0;
    if (!leased) {
        close(b);
        close(k);
        sigaction(SIGIO, &saved, nullptr);
        GTEST_SKIP() << "leases are not to be had here: " << std::strerror(errno);
    }
    auto r = run(setmark_bin(), {"*.TXT", "+A"}, home);
    auto listed = run(keylist_bin(), {"*.NDX"}, home);
    close(b);
    close(k);
    sigaction(SIGIO, &saved, nullptr);
    EXPECT_EQ(r.err, changed("A.TXT") + "\aFile B.TXT in use: another program holds a lease or lock on it\r\n\r\n" +
                         changed("C.TXT"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stored_value(at("A.TXT")), "0x20\0"s);
    EXPECT_EQ(stored_value(at("B.TXT")), "<none>");
    EXPECT_EQ(stored_value(at("C.TXT")), "0x20\0"s);
    EXPECT_EQ(listed.out,
              "\aFile " + dos_upper(home) + "\\B.NDX in use: another program holds a lease or lock on it\r\n\r\n");
    EXPECT_EQ(listed.status, 1);
}

TEST_F(safety, the_word_read_is_the_word_compared) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    // The user's file, read-only by its write bits: +R changes no word, so
    // nothing is written and the change time stays.
    user_file("RO.TXT", 0444);
    // Root's read-only file, which the user may only read: a lone sign
    // rewrites nothing.
    write_file(at("ROOTS.TXT"), "r");
    chmod(at("ROOTS.TXT").c_str(), 0444);
    // Root's file the user's group may write, its owner not: the host lets
    // the user write its value, which setmark does.
    write_file(at("GROUP.TXT"), "g");
    chown(at("GROUP.TXT").c_str(), 0, 65534);
    chmod(at("GROUP.TXT").c_str(), 0464);
    // A dot-named link to the user's file: hidden is the link's name's.
    user_file("report.txt");
    ASSERT_EQ(symlink("report.txt", at(".rep").c_str()), 0);
    lchown(at(".rep").c_str(), 65534, 65534);
    for (const char* f : {"RO.TXT", "ROOTS.TXT"}) let_ctime_tick(at(f));
    file_state ro = state_of(at("RO.TXT")), roots = state_of(at("ROOTS.TXT"));

    struct {
        std::vector<std::string> args;
        std::string err;
    } steps[] = {
        {{"RO.TXT", "+R"}, changed("RO.TXT")},
        {{"ROOTS.TXT", "+"}, changed("ROOTS.TXT")},
        {{"ROOTS.TXT", "-R+R"}, changed("ROOTS.TXT")},
        {{"GROUP.TXT", "+A"}, changed("GROUP.TXT")},
        {{".rep", "+A"}, changed(".rep")},
    };
    for (const auto& step : steps) {
        auto r = run_unprivileged(setmark_bin(), step.args, home);
        EXPECT_EQ(r.err, step.err) << step.args[0] << " " << step.args[1];
        EXPECT_EQ(r.status, 0) << step.args[0] << " " << step.args[1];
    }
    EXPECT_TRUE(state_of(at("RO.TXT")) == ro) << "a word that did not change was written";
    EXPECT_TRUE(state_of(at("ROOTS.TXT")) == roots) << "a word that did not change was written";
    EXPECT_EQ(stored_value(at("GROUP.TXT")), "0x21\0"s);
    EXPECT_EQ(file_mode(at("GROUP.TXT")), 0464u);
    EXPECT_EQ(stored_value(at("report.txt")), "0x20\0"s);
    // A change the host refuses is still refused, and said so: status 1.
    auto r = run_unprivileged(setmark_bin(), {"ROOTS.TXT", "+A"}, home);
    EXPECT_EQ(r.err, failed("ROOTS.TXT"));
    EXPECT_EQ(r.status, 1);

    // Read-only cleared gives write back to each class that may read, less
    // the umask, as Wine does: 0664 stays 0664 under umask 002.
    user_file("GW.TXT", 0664);
    auto set_and_clear = [&](const char* mask) {
        return run("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh", "-c",
                               std::string("umask ") + mask + "; '" + setmark_bin() + "' GW.TXT +R && '" + setmark_bin() +
                                   "' GW.TXT -R"},
                   home);
    };
    EXPECT_EQ(set_and_clear("002").err, changed("GW.TXT") + changed("GW.TXT"));
    EXPECT_EQ(file_mode(at("GW.TXT")), 0664u);
    set_and_clear("022");
    EXPECT_EQ(file_mode(at("GW.TXT")), 0644u);
    EXPECT_EQ(stored_value(at("GW.TXT")), "0x0\0"s);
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
    // Named by a pattern, a folder that cannot be read, or entered, is
    // named as the user typed it, whichever call failed.
    std::string closed = root / "closed";
    make_dir(closed + "/sub");
    write_file(closed + "/sub/B.TXT", "b");
    chmod(closed.c_str(), 0700);
    for (const auto& [pattern, folder] : {std::pair{"locked\\*.TXT"s, "locked"s}, {"locked/*.TXT"s, "locked"s},
                                          {"closed\\sub\\*.TXT"s, "closed\\sub"s}, {"closed\\*.TXT"s, "closed"s},
                                          {"closed\\sub\\B.TXT"s, "closed\\sub"s}}) {
        r = run_unprivileged(setmark_bin(), {pattern, "+A"}, root.path());
        EXPECT_EQ(r.err, "\aCannot read folder " + folder + ": Permission denied\r\n\r\n") << pattern;
        EXPECT_EQ(r.status, 1) << pattern;
    }
}

TEST_F(safety, a_drive_map_entry_another_user_owns_is_not_followed) {
    // A map in a folder the other user controls, with a letter that leads
    // outside: root's programs do not take that drive.
    std::string map = at("map");
    make_dir(map);
    ASSERT_EQ(symlink((root / "outside").c_str(), (map + "/e:").c_str()), 0);
    lchown((map + "/e:").c_str(), 65534, 65534);
    copy_index("CUST.NTX", root / "outside/OUT.NTX");
    env_list env{{"DOSDRIVES", map}};
    std::string said = not_followed(map + "/e:");
    auto r = run(keylist_bin(), {"E:*.NTX"}, home, {}, env);
    EXPECT_EQ(r.out, said);
    EXPECT_EQ(r.status, 1);
    r = run(setmark_bin(), {"E:\\*.TXT", "-R"}, home, {}, env);
    EXPECT_EQ(r.err, said);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stored_value(victim), "0x1");
    EXPECT_EQ(file_mode(victim), 0444u);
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
        // One more: the folder is read, and the match cannot be opened.
        r = run("/bin/sh", {"-c", "ulimit -n " + std::to_string(n + 1) + "; exec '" + program + "' " + args}, home);
        EXPECT_EQ(r.status, 1) << program;
        std::string file = stream == 2 ? "A.TXT" : dos_upper(home) + "\\A.NTX";
        EXPECT_EQ(stream == 2 ? r.err : r.out, "\aCannot open file " + file + ": Too many open files\r\n\r\n");
    }
    EXPECT_EQ(stored_value(at("A.TXT")), "<none>");
    // A folder keylist cannot enter for want of a descriptor is said so by
    // cause, not as a path that is not there.
    make_dir(at("sub"));
    copy_index("CUST.NDX", at("sub/A.NTX"));
    run_result r;
    for (int n = 3; n < 16; ++n) {
        r = run("/bin/sh", {"-c", "ulimit -n " + std::to_string(n) + "; exec '" + keylist_bin() + "' 'sub\\*.NTX'"},
                home);
        if (r.status != 127 && r.status != 2) break;
    }
    EXPECT_EQ(r.out, "\aCannot read folder C:SUB: Too many open files\r\n\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(safety, an_index_that_shrinks_after_it_is_opened_is_an_error_reading_it) {
    if (!can_trace()) GTEST_SKIP() << "needs strace, allowed to trace";
    copy_index("CUST.NDX", at("S.NDX"));
    // keylist stops as its search reads the stored attributes of the file
    // it has just opened; the file then shrinks to 5 bytes, and keylist
    // goes on to read the header it was told was 1 KiB.
    stopped_run run("fgetxattr", 1, {keylist_bin(), "*.NDX"}, home);
    ASSERT_TRUE(run.stopped());
    ASSERT_EQ(truncate(at("S.NDX").c_str(), 5), 0);
    auto r = run.finish();
    EXPECT_EQ(r.out, "\aError reading file:  " + dos_upper(home) + "\\S.NDX\r\n\r\n");
    EXPECT_EQ(r.status, 1);
}

// The DOS path of a host folder as setmark --list spells it.
std::string dos_spelled(const std::string& host) {
    std::string p = "C:" + host;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

TEST_F(safety, a_link_another_user_planted_in_a_folder_part_is_not_followed) {
    // home/SUB leads outside; root names it in a pattern.
    ASSERT_EQ(symlink("../outside", at("SUB").c_str()), 0);
    lchown(at("SUB").c_str(), 65534, 65534);
    copy_index("CUST.NDX", root / "outside/OUT.NTX");
    let_ctime_tick(victim);
    file_state before = state_of(victim);
    struct {
        std::string program;
        std::vector<std::string> args;
        std::string link;  // as the message names it
    } runs[] = {
        {setmark_bin(), {"SUB\\*.TXT", "+H"}, "SUB"},
        {setmark_bin(), {"--list", "sub/*.*"}, "sub"},
        {setmark_bin(), {"SUB\\VICTIM.TXT", "-R"}, "SUB"},
        {setmark_bin(), {"x\\..\\SUB\\VICTIM.TXT", "-R"}, "x\\..\\SUB"},
        {keylist_bin(), {"SUB\\*.NTX"}, "C:SUB"},
    };
    for (const auto& c : runs) {
        auto r = run(c.program, c.args, home);
        EXPECT_EQ(r.status, 1) << c.args[0];
        // The listing's messages are plain lines.
        std::string said = c.args[0] == "--list" ? "setmark: Link " + c.link + " not followed\n" : not_followed(c.link);
        EXPECT_EQ(c.program == keylist_bin() ? r.out : r.err, said) << c.args[0];
    }
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
    // The user's own link, and root's, lead where they lead.
    if (can_run_unprivileged()) {
        user_file("T.TXT");
        make_dir(at("mine"));
        chown(at("mine").c_str(), 65534, 65534);
        ASSERT_EQ(symlink("mine", at("MINE.LNK").c_str()), 0);
        lchown(at("MINE.LNK").c_str(), 65534, 65534);
        user_file("mine/IN.TXT");
        auto r = run_unprivileged(setmark_bin(), {"MINE.LNK\\*.TXT", "+A"}, home);
        EXPECT_EQ(r.err, changed("IN.TXT"));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(safety, a_planted_link_of_another_spelling_never_wins_over_the_file_or_folder) {
    // report.txt is root's file; Report.txt, which comes first in byte
    // order, is a link another user planted to the file outside.
    write_file(at("report.txt"), "mine");
    ASSERT_EQ(symlink("../outside/VICTIM.TXT", at("Report.txt").c_str()), 0);
    lchown(at("Report.txt").c_str(), 65534, 65534);
    make_dir(at("data"));
    write_file(at("data/IN.DBF"), "in");
    ASSERT_EQ(symlink("../outside", at("Data").c_str()), 0);
    lchown(at("Data").c_str(), 65534, 65534);
    write_file(root / "outside/OUT.DBF", "out");
    let_ctime_tick(victim);
    file_state before = state_of(victim);

    auto r = run(setmark_bin(), {"REPORT.TXT", "+H"}, home);
    EXPECT_EQ(r.err, changed("report.txt"));
    EXPECT_EQ(stored_value(at("report.txt")), "0x2\0"s);
    r = run(setmark_bin(), {"DATA\\*.DBF", "+H"}, home);
    EXPECT_EQ(r.err, changed("IN.DBF"));
    EXPECT_EQ(stored_value(root / "outside/OUT.DBF"), "<none>");
    r = run(setmark_bin(), {"--list", "DATA\\*.*", "REPORT.TXT"}, home);
    EXPECT_EQ(r.out, "  H   " + dos_spelled(home) + "\\data\\IN.DBF\r\n  H   " + dos_spelled(home) + "\\report.txt\r\n");
    // The exact spelling is what the user named: that link is not followed.
    r = run(setmark_bin(), {"Report.txt", "+S"}, home);
    EXPECT_EQ(r.err, not_followed("Report.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
}

TEST_F(safety, keylist_follows_no_planted_link_to_a_file_only_root_may_read) {
    copy_index("CUST.NTX", root / "outside/SECRET.NTX");
    chmod((root / "outside/SECRET.NTX").c_str(), 0600);
    copy_index("NAMES.NTX", at("OWN.NTX"));
    ASSERT_EQ(symlink("../outside/SECRET.NTX", at("K.NTX").c_str()), 0);
    lchown(at("K.NTX").c_str(), 65534, 65534);
    std::string link_said = "Link " + dos_upper(home) + "\\K.NTX not followed\r\n\r\n";
    auto r = run(keylist_bin(), {"*.NTX"}, home);
    EXPECT_EQ(r.out, link_said + entry(dos_upper(home), "OWN.NTX", "LASTNAME+FIRSTNAME"));
    EXPECT_EQ(r.status, 1);
    r = run(keylist_bin(), {"K.NTX"}, home);
    EXPECT_EQ(r.out, link_said);
    r = run(keylist_bin(), {"--json", "K.NTX", "OWN.NTX"}, home);
    EXPECT_EQ(r.out.find("CUSTNO"), std::string::npos);
    EXPECT_EQ(r.out.find("custno"), std::string::npos);
    EXPECT_EQ(r.err, "keylist: Link " + dos_upper(home) + "\\K.NTX not followed\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(safety, dot_dot_is_the_parent_held_when_its_name_is_swapped_for_a_link) {
    if (!can_trace()) GTEST_SKIP() << "needs strace, allowed to trace";
    // root works in home/a/b, a folder the other user's home holds.
    make_dir(at("a/b"));
    user_file("a/UP.TXT");
    user_file("a/b/HERE.TXT");
    write_file(root / "outside/UP.TXT", "outside");
    // setmark stops as it reads the first pattern's stored value; the
    // other user then renames a and puts a link to outside in its place.
    stopped_run run("fgetxattr", 1, {setmark_bin(), "HERE.TXT", "..\\*.TXT", "+A"}, at("a/b"));
    ASSERT_TRUE(run.stopped());
    ASSERT_EQ(rename(at("a").c_str(), at("a.moved").c_str()), 0);
    ASSERT_EQ(symlink("../outside", at("a").c_str()), 0);
    lchown(at("a").c_str(), 65534, 65534);
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(changed("HERE.TXT")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(changed("UP.TXT")), std::string::npos) << r.err;
    EXPECT_EQ(stored_value(at("a.moved/UP.TXT")), "0x20\0"s);
    EXPECT_EQ(stored_value(root / "outside/UP.TXT"), "<none>");
    EXPECT_EQ(stored_value(victim), "0x1");
}

TEST_F(safety, a_working_directory_reached_through_a_link_keeps_its_way_back) {
    if (!can_trace()) GTEST_SKIP() << "needs strace, allowed to trace";
    // root's link home/via leads to home/real; root works in via/b, as
    // $PWD names it. ".." of b is real, ".." of via is home.
    make_dir(at("real/b"));
    ASSERT_EQ(symlink("real", at("via").c_str()), 0);
    user_file("real/R.TXT");
    user_file("real/b/HERE.TXT");
    user_file("H.TXT");
    write_file(root / "outside/R.TXT", "outside");
    write_file(root / "outside/H.TXT", "outside");
    // Stopped after the drive table is set up; then via is swapped for a
    // link to outside, and home itself for one.
    stopped_run run("fgetxattr", 1, {setmark_bin(), "HERE.TXT", "..\\*.TXT", "..\\..\\*.TXT", "+A"}, at("via/b"),
                    {{"PWD", at("via/b")}});
    ASSERT_TRUE(run.stopped());
    ASSERT_EQ(rename(at("via").c_str(), at("via.old").c_str()), 0);
    ASSERT_EQ(symlink("../outside", at("via").c_str()), 0);
    auto r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored_value(at("real/R.TXT")), "0x20\0"s);
    EXPECT_EQ(stored_value(at("H.TXT")), "0x20\0"s);
    EXPECT_EQ(stored_value(root / "outside/R.TXT"), "<none>");
    EXPECT_EQ(stored_value(root / "outside/H.TXT"), "<none>");
}

TEST_F(safety, names_with_control_bytes_reach_no_terminal_raw) {
    // A title set, the screen wiped, a line forged by a carriage return.
    const std::vector<std::string> names = {"\x1b]0;pwned\x07.TXT", "\x1b[2J\x1b[H.TXT",
                                            "x.TXT\rAttributes of file EVERYTHING successfully changed\r\n.TXT",
                                            "\xc2\x9b" "31m.TXT"};
    for (const auto& n : names) user_file(n);
    copy_index("CUST.NTX", at("\x1b[31m.NTX"));
    auto raw = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            if ((c < 0x20 && c != '\n' && c != '\t' && c != '\a' && !line_end) || c == 0x7f) return true;
            if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return true;
        }
        return false;
    };
    for (const auto& [program, args] :
         {std::pair{setmark_bin(), std::vector<std::string>{"*.TXT", "+A"}},
          std::pair{setmark_bin(), std::vector<std::string>{"--list", "*.*"}},
          std::pair{setmark_bin(), std::vector<std::string>{"\x1b[1m*.NONE", "+A"}},
          std::pair{keylist_bin(), std::vector<std::string>{"*.NTX", "*.TXT"}},
          std::pair{keylist_bin(), std::vector<std::string>{"--long", "\x1b[31m.NTX"}}}) {
        auto r = run(program, args, home);
        EXPECT_FALSE(raw(r.out)) << r.out;
        EXPECT_FALSE(raw(r.err)) << r.err;
    }
    auto r = run(setmark_bin(), {"*.TXT", "+A"}, home);
    EXPECT_NE(r.err.find("Attributes of file x.TXT?Attributes of file EVERYTHING successfully changed??.TXT successfully"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Attributes of file ?]0;pwned?.TXT successfully changed"), std::string::npos) << r.err;
    // JSON keeps its escapes.
    r = run(keylist_bin(), {"--json", "*.NTX"}, home);
    EXPECT_NE(r.out.find("\\u001b[31m.NTX"), std::string::npos) << r.out;
}

TEST_F(safety, a_name_the_shell_gives_is_that_file_never_a_dos_path) {
    // Names another user made so that, read as DOS paths, they would lead
    // up and out, to the root, or to another drive.
    const std::vector<std::string> names = {"a\\..\\..\\outside\\VICTIM.TXT", "x\\..\\..\\..\\outside\\VICTIM.TXT",
                                            "\\outside\\VICTIM.TXT", "c:VICTIM.TXT", "d:VICTIM.TXT", "home\\d:VICTIM.TXT"};
    for (const auto& n : names) user_file(n);
    std::string map = root / "map";
    make_dir(map);
    ASSERT_EQ(symlink((root / "outside").c_str(), (map + "/d:").c_str()), 0);
    let_ctime_tick(victim);
    file_state before = state_of(victim);
    auto r = run("/bin/sh", {"-c", "exec '" + setmark_bin() + "' *VICTIM* +A -R"}, home, {}, {{"DOSDRIVES", map}});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& n : names) {
        EXPECT_NE(r.err.find(changed(n)), std::string::npos) << n;
        EXPECT_EQ(stored_value(at(n)), "0x20\0"s) << n;
    }
    EXPECT_TRUE(state_of(victim) == before) << "the file outside changed";
    copy_index("CUST.NTX", at("a\\..\\..\\outside\\K.NTX"));
    copy_index("NAMES.NTX", root / "outside/K.NTX");
    r = run("/bin/sh", {"-c", "exec '" + keylist_bin() + "' *.NTX"}, home);
    EXPECT_EQ(r.out, entry(dos_upper(home), "a\\..\\..\\outside\\K.NTX", "CUSTNO"));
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
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\r\n\r\nPlease enter filename:  \aNo matching files found:  \r\n\r\n");
}
#endif

}  // namespace
