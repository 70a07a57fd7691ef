// The console on Linux: standard output and error written with write(2),
// standard input read with read(2), and the key read with the terminal's
// echo and line buffering off for that one byte.

#include "console_host.h"

#include "host_limits.h"
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace int21::console_host {
namespace {

int fd_of(int stream) { return stream == 0 ? STDOUT_FILENO : STDERR_FILENO; }

[[noreturn]] void output_failed(int err) {
    if (err != EPIPE) {
        std::string msg = program_invocation_short_name;
        msg += ": write error on standard output: ";
        msg += std::strerror(err);
        msg += message_line_end();
        (void)!write(STDERR_FILENO, msg.data(), msg.size());
    }
    _exit(1);
}

// The terminal as it was before the key read, for the signal handlers.
termios saved_tty;
// Every signal that ends the program, and the stop from the terminal; each
// as it was before the key read, and whether the key read took it over.
struct key_signal {
    int sig;
    struct sigaction saved;
    bool taken;
};
std::vector<key_signal>& key_signals() {
    static std::vector<key_signal> signals = [] {
        std::vector<key_signal> s;
        for (int sig : ending_signals()) s.push_back({sig, {}, false});
        s.push_back({SIGTSTP, {}, false});
        return s;
    }();
    return signals;
}

termios raw_mode() {
    termios t = saved_tty;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Puts the terminal back, then lets the signal do what it does by default
// (end the program, or stop it until it is continued).
void on_signal(int sig) {
    int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Only a stop comes back here: wait for the key again, raw.
    struct sigaction again{};
    again.sa_handler = on_signal;
    sigaction(sig, &again, nullptr);
    termios t = raw_mode();
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    errno = saved_errno;
}

}  // namespace

void write_stream(int stream, std::string_view data, bool& failed) {
    int fd = fd_of(stream);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            if (fd == STDOUT_FILENO) output_failed(errno);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void write_unbuffered(int stream, std::string_view data) { (void)!write(fd_of(stream), data.data(), data.size()); }

void finish() {
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) output_failed(errno);
}

bool read_input(std::string& into) {
    into.resize(HOST_BLOCK);
    ssize_t n;
    do n = read(STDIN_FILENO, into.data(), into.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    into.resize(static_cast<std::size_t>(n));
    return true;
}

key_read read_key(std::string& into) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_tty) != 0) return key_read::no_terminal;
    struct sigaction act{};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    for (auto& k : key_signals()) {
        sigaction(k.sig, nullptr, &k.saved);
        // A signal the caller ignores stays ignored, and one it (or a
        // sanitizer) handles stays its own.
        k.taken = !(k.saved.sa_flags & SA_SIGINFO) && k.saved.sa_handler == SIG_DFL;
        if (k.taken) sigaction(k.sig, &act, nullptr);
    }
    termios t = raw_mode();
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    unsigned char c;
    ssize_t n;
    do n = read(STDIN_FILENO, &c, 1);
    while (n < 0 && errno == EINTR);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    for (auto& k : key_signals())
        if (k.taken) sigaction(k.sig, &k.saved, nullptr);
    if (n <= 0) return key_read::end;
    into.assign(1, static_cast<char>(c));
    return key_read::got;
}

}  // namespace int21::console_host
