// A page break on a real pseudo-terminal: the key is read without echo and
// the terminal is put back afterwards, also when Ctrl-C ends the program.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testsupport;
using clock_type = std::chrono::steady_clock;

// Runs keylist as a child on a pseudo-terminal while the test holds the master end. A test waits
// for the prompt with read_until, then for echo to go off with wait_for_raw, and only then types
// or sends a signal. After wait_status has reaped the child the master is still open, so mode()
// can show how the program left the terminal.
class pty_session {
public:
    pty_session(const std::string& cwd, const std::vector<std::string>& args) {
        // The child gets the new terminal as its controlling one and as standard input, output and
        // error, so a typed Ctrl-C can reach it as a signal.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            forget_drive_map();
            // _exit and not exit: the child is a copy of the test program and must not run its
            // exit handlers or flush its buffers.
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<std::string> full{keylist_bin()};
            full.insert(full.end(), args.begin(), args.end());
            exec_program(std::move(full));
        }
    }
    ~pty_session() {
        // Only a child not yet reaped is killed. The check also keeps out -1, which kill would
        // take to mean every process it may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads until `text` has appeared (carriage returns dropped) or the
    // terminal closes; false after five seconds without it.
    bool read_until(const std::string& text) {
        auto end = clock_type::now() + std::chrono::seconds(5);
        while (seen.find(text) == std::string::npos) {
            if (clock_type::now() > end) return false;
            pollfd p{master_, POLLIN, 0};
            // Waiting 100 ms at a time lets the loop look at the deadline even when the program
            // prints nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            // Once the program's side is closed, Linux gives a read error here rather than end of
            // file, so both count as closed.
            if (n <= 0) return seen.find(text) != std::string::npos;
            for (ssize_t i = 0; i < n; ++i)
                if (buf[i] != '\r') seen += buf[i];
        }
        return true;
    }
    // Looks for a zero byte, which the listing does not contain, so it goes on until the terminal
    // closes or the time is up.
    void read_to_end() { read_until(std::string(1, '\0')); }

    termios mode() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    // Waits until the program has switched echo off for its key read.
    bool wait_for_raw() const {
        // The prompt can show before echo is off, and a key typed in between would be echoed.
        auto end = clock_type::now() + std::chrono::seconds(5);
        while (mode().c_lflag & ECHO) {
            if (clock_type::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    void send(int sig) const { kill(pid_, sig); }
    // The exit status; a program still running after five seconds is
    // killed, so that the test fails instead of hanging.
    int wait_status() {
        int status = 0;
        auto end = clock_type::now() + std::chrono::seconds(5);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (clock_type::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Tells the destructor that the child is gone; its number may already belong to another
        // process.
        pid_ = -1;
        return status;
    }

    std::string seen;

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

class keylist_terminal : public ::testing::Test {
protected:
    void SetUp() override {
        // A page holds seven entries, so eight files give one break with only F8.NDX behind it.
        for (int i = 1; i <= 8; ++i) copy_index("CUST.NDX", dir / testsupport::cat("F", std::to_string(i), ".NDX"));
    }
    temp_dir dir;
    std::string dos = dos_upper(dir.path());
};

TEST_F(keylist_terminal, the_key_is_not_echoed_and_the_terminal_is_put_back) {
    pty_session s(dir.path(), {"*.NDX", "/P"});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.read_until("Press any key to continue..."));
    ASSERT_TRUE(s.wait_for_raw());
    EXPECT_FALSE(s.mode().c_lflag & ICANON);
    // Everything from here on is compared exactly, so an echoed k would show.
    std::size_t before = s.seen.size();
    s.type("k");
    s.read_until(dos + "\\F8.NDX:\n\tCUSTNO\n\n");
    int status = s.wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(s.seen.substr(before), "\n\n" + dos + "\\F8.NDX:\n\tCUSTNO\n\n");
    termios after = s.mode();
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST_F(keylist_terminal, ctrl_c_at_the_page_break_ends_it_and_puts_the_terminal_back) {
    pty_session s(dir.path(), {"*.NDX", "/P"});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.read_until("Press any key to continue..."));
    ASSERT_TRUE(s.wait_for_raw());
    // The byte a terminal sends for Ctrl-C. The program has to die of SIGINT itself; an ordinary
    // exit with some status would not pass.
    s.type("\x03");
    int status = s.wait_status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    termios after = s.mode();
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
    s.read_to_end();
    EXPECT_EQ(s.seen.find("F8.NDX"), std::string::npos);
}

TEST_F(keylist_terminal, any_signal_that_ends_it_at_the_page_break_puts_the_terminal_back) {
    // Each of these ends a process by default. The program must still die of the same signal after
    // putting the terminal back, so every round needs a new session.
    for (int sig : {SIGTERM, SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU, SIGRTMIN + 2}) {
        pty_session s(dir.path(), {"*.NDX", "/P"});
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.read_until("Press any key to continue..."));
        ASSERT_TRUE(s.wait_for_raw());
        s.send(sig);
        int status = s.wait_status();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
        termios after = s.mode();
        EXPECT_TRUE(after.c_lflag & ECHO) << sig;
        EXPECT_TRUE(after.c_lflag & ICANON) << sig;
    }
}

}  // namespace
