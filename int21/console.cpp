#include "console.h"

#include "console_format.h"
#include "host_limits.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace int21 {
namespace {

constexpr std::size_t OUT_BLOCK = 64 * 1024;
constexpr char CTRL_Z = 0x1a;

struct out_stream {
    int fd;
    std::string buf;
    bool failed = false;
};

out_stream streams[2] = {{STDOUT_FILENO, {}}, {STDERR_FILENO, {}}};

out_stream& stream(con_stream s) { return streams[s == con_stream::out ? 0 : 1]; }

[[noreturn]] void output_failed(int err) {
    if (err != EPIPE) {
        std::string msg = program_invocation_short_name;
        msg += ": write error on standard output: ";
        msg += std::strerror(err);
        msg += "\r\n";
        (void)!write(STDERR_FILENO, msg.data(), msg.size());
    }
    _exit(1);
}

void flush(out_stream& s) {
    std::size_t done = 0;
    while (done < s.buf.size() && !s.failed) {
        ssize_t n = write(s.fd, s.buf.data() + done, s.buf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            s.failed = true;
            if (s.fd == STDOUT_FILENO) output_failed(errno);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    s.buf.clear();
}

// Keeps the order of the two streams on a shared screen: text for one is
// written only after what is pending for the other.
void append(out_stream& s, std::string_view text) {
    out_stream& other = &s == &streams[0] ? streams[1] : streams[0];
    if (!other.buf.empty()) flush(other);
    if (s.failed) return;
    while (!text.empty()) {
        std::size_t line = text.find('\n');
        if (line == std::string_view::npos) {
            s.buf.append(text);
            break;
        }
        s.buf.append(text.data(), line);
        s.buf.append("\r\n", 2);
        text.remove_prefix(line + 1);
    }
    if (s.buf.size() >= OUT_BLOCK) flush(s);
}

struct in_stream {
    char buf[HOST_BLOCK];
    std::size_t len = 0, pos = 0;
    bool eof = false;
};
in_stream in;

// The next raw byte of standard input, or -1 at its end.
int raw_byte() {
    if (in.pos == in.len) {
        if (in.eof) return -1;
        con_flush();
        ssize_t n;
        do n = read(STDIN_FILENO, in.buf, sizeof in.buf);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            in.eof = true;
            return -1;
        }
        in.len = static_cast<std::size_t>(n);
        in.pos = 0;
    }
    return static_cast<unsigned char>(in.buf[in.pos++]);
}

int text_byte() {
    for (;;) {
        int c = raw_byte();
        if (c == '\r') continue;
        if (c == CTRL_Z) {
            in.eof = true;
            in.pos = in.len;
            return -1;
        }
        return c;
    }
}

// The terminal as it was before the key read, for the signal handlers.
termios saved_tty;
constexpr int KEY_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction saved_actions[sizeof KEY_SIGNALS / sizeof KEY_SIGNALS[0]];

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

int terminal_key() {
    if (tcgetattr(STDIN_FILENO, &saved_tty) != 0) return raw_byte();
    struct sigaction act{};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    for (std::size_t i = 0; i < std::size(KEY_SIGNALS); ++i) {
        sigaction(KEY_SIGNALS[i], nullptr, &saved_actions[i]);
        // A signal the caller ignores stays ignored.
        if (saved_actions[i].sa_handler != SIG_IGN) sigaction(KEY_SIGNALS[i], &act, nullptr);
    }
    termios t = raw_mode();
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    unsigned char c;
    ssize_t n;
    do n = read(STDIN_FILENO, &c, 1);
    while (n < 0 && errno == EINTR);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
    for (std::size_t i = 0; i < std::size(KEY_SIGNALS); ++i) sigaction(KEY_SIGNALS[i], &saved_actions[i], nullptr);
    if (n <= 0) {
        in.eof = true;
        return -1;
    }
    return c;
}

// Standard error carries messages: each is written out whole as soon as it
// is made, so that a long run shows them as they happen and a run that is
// killed has told what it did.
void message_done(out_stream& s) {
    if (&s == &streams[1]) flush(s);
}

}  // namespace

void con_write(con_stream s, std::string_view text) {
    append(stream(s), text);
    message_done(stream(s));
}

void con_write_raw(con_stream s, std::string_view bytes) {
    out_stream& out = stream(s);
    out_stream& other = &out == &streams[0] ? streams[1] : streams[0];
    if (!other.buf.empty()) flush(other);
    if (out.failed) return;
    out.buf.append(bytes);
    if (out.buf.size() >= OUT_BLOCK) flush(out);
    message_done(out);
}

void con_printf(con_stream s, const char* format, ...) {
    out_stream& out = stream(s);
    va_list ap;
    va_start(ap, format);
    format_message(format, ap, [&out](std::string_view piece) { append(out, piece); });
    va_end(ap);
    message_done(out);
}

void con_write_now(con_stream s, std::string_view text) {
    out_stream& out = stream(s);
    out_stream& other = &out == &streams[0] ? streams[1] : streams[0];
    flush(other);
    flush(out);
    char buf[256];
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n == sizeof buf) {
            (void)!write(out.fd, buf, n);
            n = 0;
        }
        buf[n++] = c;
    };
    for (char c : text) {
        if (c == '\n') put('\r');
        put(c);
    }
    if (n) (void)!write(out.fd, buf, n);
}

void con_flush() {
    flush(streams[0]);
    flush(streams[1]);
}

void con_finish() {
    con_flush();
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) output_failed(errno);
}

bool con_read_line(std::string& line, std::size_t keep, bool* cut) {
    line.clear();
    if (cut) *cut = false;
    int c = text_byte();
    if (c < 0) return false;
    // The line ends at a NUL, as it does in the buffer a DOS line read
    // fills; the rest of the input line is read and dropped, as are the
    // bytes beyond `keep`.
    bool ended = false;
    for (; c >= 0 && c != '\n'; c = text_byte()) {
        if (c == '\0') ended = true;
        if (ended) continue;
        if (line.size() < keep) line += static_cast<char>(c);
        else if (cut) *cut = true;
    }
    return true;
}

int con_read_char() { return text_byte(); }

int con_read_key() {
    con_flush();
    if (in.pos < in.len) return raw_byte();
    if (in.eof) return -1;
    if (isatty(STDIN_FILENO)) return terminal_key();
    return raw_byte();
}

}  // namespace int21
