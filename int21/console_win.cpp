// The console on Windows. At a console window text goes through the
// Console API in UTF-16, so that every name shows whatever the console's
// code page; into files and pipes the bytes go out with WriteFile as they
// are: UTF-8, the same bytes the Linux programs write, with nothing of the
// C library's text mode in between (it would turn CR LF into CR CR LF).
// A byte that is not UTF-8 (a key expression written in a DOS code page)
// is shown at the console as the OEM code page has it.

#include "console.h"

#include "console_format.h"
#include "utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace int21 {
namespace {

constexpr std::size_t OUT_BLOCK = 64 * 1024;
constexpr char CTRL_Z = 0x1a;

struct out_stream {
    int fd;
    DWORD std_id;
    std::string buf;
    bool failed = false;
};

out_stream streams[2] = {{1, STD_OUTPUT_HANDLE, {}}, {2, STD_ERROR_HANDLE, {}}};

out_stream& stream(con_stream s) { return streams[s == con_stream::out ? 0 : 1]; }

// The C library's descriptors in binary mode, for anything that writes or
// reads through them beside this file.
void binary_mode() {
    static const bool done = [] {
        _setmode(0, _O_BINARY);
        _setmode(1, _O_BINARY);
        _setmode(2, _O_BINARY);
        return true;
    }();
    (void)done;
}

// The handle behind a C descriptor (the one a test may have redirected),
// else the process's standard handle.
HANDLE std_handle(int fd, DWORD std_id) {
    binary_mode();
    intptr_t h = _get_osfhandle(fd);
    if (h != -1 && h != -2) return reinterpret_cast<HANDLE>(h);
    return GetStdHandle(std_id);
}

bool is_console(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

char16_t oem_char(unsigned char byte) {
    wchar_t w = L'?';
    char c = static_cast<char>(byte);
    MultiByteToWideChar(CP_OEMCP, 0, &c, 1, &w, 1);
    return static_cast<char16_t>(w);
}

std::string program_name() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string name(reinterpret_cast<const char16_t*>(path), n < MAX_PATH ? n : 0);
    std::size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    if (name.size() > 4 && CompareStringOrdinal(reinterpret_cast<LPCWCH>(name.data() + name.size() - 4), 4, L".exe", 4,
                                                TRUE) == CSTR_EQUAL)
        name.resize(name.size() - 4);
    return utf16_to_utf8(name);
}

// The system's text for a Win32 error, in UTF-8 and without its line end.
std::string error_text(DWORD err) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, err, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out = n ? utf16_to_utf8(std::u16string_view(reinterpret_cast<char16_t*>(text), n))
                        : "error " + std::to_string(err);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

// Writes all of `data` to `h`: through the Console API at a console, else
// as bytes. At a console a sequence cut at the end of `data` is kept in
// `held` for the next write. False, with the error in GetLastError, when
// the handle refuses.
bool write_all(HANDLE h, std::string_view data, std::string* held) {
    if (is_console(h)) {
        std::string text;
        if (held) {
            text = std::move(*held);
            held->clear();
            text.append(data);
            std::size_t whole = utf8_complete_prefix(text);
            held->assign(text, whole, std::string::npos);
            text.resize(whole);
            data = text;
        }
        std::u16string wide = utf8_to_utf16(data, oem_char);
        std::size_t done = 0;
        while (done < wide.size()) {
            // The Console API takes a limited block at a time.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192)), n = 0;
            if (!WriteConsoleW(h, wide.data() + done, chunk, &n, nullptr)) return false;
            if (n == 0) break;
            done += n;
        }
        return true;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30)), n = 0;
        if (!WriteFile(h, data.data() + done, chunk, &n, nullptr)) return false;
        done += n;
    }
    return true;
}

std::string held_out[2];

[[noreturn]] void output_failed(DWORD err) {
    // A reader that has gone (a closed pipe) ends the program quietly.
    if (err != ERROR_NO_DATA && err != ERROR_BROKEN_PIPE) {
        std::string msg = program_name();
        msg += ": write error on standard output: ";
        msg += error_text(err);
        msg += "\r\n";
        write_all(std_handle(2, STD_ERROR_HANDLE), msg, nullptr);
    }
    ExitProcess(1);
}

void flush(out_stream& s) {
    if (s.buf.empty() || s.failed) {
        s.buf.clear();
        return;
    }
    std::string* held = &held_out[&s == &streams[0] ? 0 : 1];
    if (!write_all(std_handle(s.fd, s.std_id), s.buf, held)) {
        DWORD err = GetLastError();
        s.failed = true;
        if (s.fd == 1) output_failed(err);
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

void message_done(out_stream& s) {
    if (&s == &streams[1]) flush(s);
}

// Standard input as bytes: what ReadFile gave, or what the console gave in
// UTF-16, as UTF-8.
struct in_stream {
    std::string buf;
    std::size_t pos = 0;
    bool eof = false;
};
in_stream in;

HANDLE in_handle() { return std_handle(0, STD_INPUT_HANDLE); }

// Reads what the console or the file offers next into `in`; false at the
// end of input.
bool fill() {
    in.buf.clear();
    in.pos = 0;
    HANDLE h = in_handle();
    if (is_console(h)) {
        char16_t wide[4096];
        DWORD n = 0;
        if (!ReadConsoleW(h, wide, static_cast<DWORD>(std::size(wide)), &n, nullptr) || n == 0) return false;
        in.buf = utf16_to_utf8(std::u16string_view(wide, n));
        return true;
    }
    char bytes[4096];
    DWORD n = 0;
    // A pipe whose writer has gone says so as an error: that is its end.
    if (!ReadFile(h, bytes, sizeof bytes, &n, nullptr) || n == 0) return false;
    in.buf.assign(bytes, n);
    return true;
}

int raw_byte() {
    if (in.pos == in.buf.size()) {
        if (in.eof) return -1;
        con_flush();
        if (!fill()) {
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

// The console's input mode before the key read, put back by the handler
// when Ctrl-C or Ctrl-Break ends the program meanwhile.
HANDLE key_console;
DWORD saved_mode;

BOOL WINAPI on_break(DWORD) {
    SetConsoleMode(key_console, saved_mode);
    return FALSE;  // then the default: the program ends
}

int console_key(HANDLE h) {
    if (!GetConsoleMode(h, &saved_mode)) return raw_byte();
    key_console = h;
    SetConsoleCtrlHandler(on_break, TRUE);
    SetConsoleMode(h, saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    char16_t key[2];
    DWORD n = 0, got = 0;
    BOOL ok = ReadConsoleW(h, key, 1, &n, nullptr);
    got = ok ? n : 0;
    // A character beyond the basic plane comes as two code units.
    if (got == 1 && key[0] >= 0xd800 && key[0] <= 0xdbff && ReadConsoleW(h, key + 1, 1, &n, nullptr)) got += n;
    SetConsoleMode(h, saved_mode);
    SetConsoleCtrlHandler(on_break, FALSE);
    if (got == 0) {
        in.eof = true;
        return -1;
    }
    in.buf = utf16_to_utf8(std::u16string_view(key, got));
    in.pos = 0;
    return raw_byte();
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
    // Line ends made in a fixed block: no memory is asked for at a console
    // either, beyond the conversion of this block.
    char buf[256];
    std::size_t n = 0;
    HANDLE h = std_handle(out.fd, out.std_id);
    for (char c : text) {
        if (n + 2 > sizeof buf) {
            write_all(h, std::string_view(buf, n), nullptr);
            n = 0;
        }
        if (c == '\n') buf[n++] = '\r';
        buf[n++] = c;
    }
    if (n) write_all(h, std::string_view(buf, n), nullptr);
}

void con_flush() {
    flush(streams[0]);
    flush(streams[1]);
}

void con_finish() {
    con_flush();
    // A sequence still held for the console is written as it stands.
    for (int i = 0; i < 2; ++i)
        if (!held_out[i].empty()) {
            std::string rest = std::move(held_out[i]);
            held_out[i].clear();
            write_all(std_handle(streams[i].fd, streams[i].std_id), rest, nullptr);
        }
}

bool con_read_line(std::string& line, std::size_t keep, bool* cut) {
    line.clear();
    if (cut) *cut = false;
    int c = text_byte();
    if (c < 0) return false;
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
    HANDLE h = in_handle();
    if (is_console(h)) return console_key(h);
    return raw_byte();
}

}  // namespace int21
