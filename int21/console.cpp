// The console's text rules, the same on every host: standard output
// collected in large blocks, each message on standard error written as it
// is made, the order of the two kept, LF written as CR LF; standard input
// with CR dropped and Ctrl-Z ending it. The host's calls are in
// console_host.h (linux/console.cpp, windows/console.cpp).

#include "console.h"

#include "console_format.h"
#include "console_host.h"

namespace int21 {
namespace {

constexpr std::size_t OUT_BLOCK = 64 * 1024;
constexpr char CTRL_Z = 0x1a;

struct out_stream {
    int index;
    std::string buf;
    bool failed = false;
};

out_stream streams[2] = {{0, {}}, {1, {}}};

out_stream& stream(con_stream s) { return streams[s == con_stream::out ? 0 : 1]; }
out_stream& other_than(const out_stream& s) { return &s == &streams[0] ? streams[1] : streams[0]; }

void flush(out_stream& s) {
    if (!s.buf.empty() && !s.failed) console_host::write_stream(s.index, s.buf, s.failed);
    s.buf.clear();
}

// Keeps the order of the two streams on a shared screen: text for one is
// written only after what is pending for the other.
void append(out_stream& s, std::string_view text) {
    out_stream& other = other_than(s);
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

// Standard error carries messages: each is written out whole as soon as it
// is made, so that a long run shows them as they happen and a run that is
// killed has told what it did.
void message_done(out_stream& s) {
    if (&s == &streams[1]) flush(s);
}

// con_plain_messages: the program's name, or null while messages are DOS
// text.
const char* plain_program = nullptr;

bool plain(const out_stream& s) { return plain_program && &s == &streams[1]; }

// A message's format as a plain line has it: no bell before it, no line
// ends after it, one blank after a colon.
std::string plain_format(const char* format) {
    std::string_view f = format;
    while (!f.empty() && f.front() == '\a') f.remove_prefix(1);
    while (!f.empty() && f.back() == '\n') f.remove_suffix(1);
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        out += f[i];
        if (f[i] == ':' && f.substr(i + 1, 2) == "  ") ++i;
    }
    return out;
}

// The formatted message, named by its program and ended by a line feed.
void put_plain(out_stream& s, std::string_view text) {
    out_stream& other = other_than(s);
    if (!other.buf.empty()) flush(other);
    if (s.failed) return;
    std::string prefix = std::string(plain_program) + ": ";
    if (!text.starts_with(prefix)) s.buf += prefix;
    s.buf.append(text);
    s.buf += '\n';
}

struct in_stream {
    std::string buf;
    std::size_t pos = 0;
    bool eof = false;
};
in_stream in;

// The next raw byte of standard input, or -1 at its end.
int raw_byte() {
    if (in.pos == in.buf.size()) {
        if (in.eof) return -1;
        con_flush();
        in.pos = 0;
        if (!console_host::read_input(in.buf)) {
            in.buf.clear();
            in.eof = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(in.buf[in.pos++]);
}

int text_byte() {
    for (;;) {
        int c = raw_byte();
        if (c == '\r') continue;
        if (c == CTRL_Z) {
            in.eof = true;
            in.pos = in.buf.size();
            return -1;
        }
        return c;
    }
}

}  // namespace

namespace console_host {
const char* message_line_end() { return plain_program ? "\n" : "\r\n"; }
}  // namespace console_host

void con_write(con_stream s, std::string_view text) {
    if (plain(stream(s))) {
        std::string line(text);
        put_plain(stream(s), plain_format(line.c_str()));
        message_done(stream(s));
        return;
    }
    append(stream(s), text);
    message_done(stream(s));
}

void con_write_raw(con_stream s, std::string_view bytes) {
    out_stream& out = stream(s);
    out_stream& other = other_than(out);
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
    if (plain(out)) {
        std::string plain_text, f = plain_format(format);
        format_message(f.c_str(), ap, [&plain_text](std::string_view piece) { plain_text.append(piece); });
        put_plain(out, plain_text);
    } else {
        format_message(format, ap, [&out](std::string_view piece) { append(out, piece); });
    }
    va_end(ap);
    message_done(out);
}

void con_plain_messages(const char* program) { plain_program = program; }

void con_write_now(con_stream s, std::string_view text) {
    out_stream& out = stream(s);
    flush(other_than(out));
    flush(out);
    if (plain(out)) {
        // The same line as put_plain makes, in pieces: no memory is asked for.
        while (!text.empty() && text.front() == '\a') text.remove_prefix(1);
        while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        console_host::write_unbuffered(out.index, plain_program);
        console_host::write_unbuffered(out.index, ": ");
        console_host::write_unbuffered(out.index, text);
        console_host::write_unbuffered(out.index, "\n");
        return;
    }
    // Line ends made in a fixed block: no memory is asked for.
    char buf[256];
    std::size_t n = 0;
    for (char c : text) {
        if (n + 2 > sizeof buf) {
            console_host::write_unbuffered(out.index, std::string_view(buf, n));
            n = 0;
        }
        if (c == '\n') buf[n++] = '\r';
        buf[n++] = c;
    }
    if (n) console_host::write_unbuffered(out.index, std::string_view(buf, n));
}

void con_flush() {
    flush(streams[0]);
    flush(streams[1]);
}

void con_finish() {
    con_flush();
    console_host::finish();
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
    if (in.pos < in.buf.size()) return raw_byte();
    if (in.eof) return -1;
    std::string key;
    switch (console_host::read_key(key)) {
    case console_host::key_read::no_terminal:
        return raw_byte();
    case console_host::key_read::end:
        in.eof = true;
        return -1;
    case console_host::key_read::got:
        break;
    }
    in.buf = std::move(key);
    in.pos = 0;
    return raw_byte();
}

}  // namespace int21
