// The console on Windows. At a console window text goes through the
// Console API in UTF-16, so that every name shows whatever the console's
// code page; into files and pipes the bytes go out with WriteFile as they
// are: UTF-8, the same bytes the Linux programs write, with nothing of the
// C library's text mode in between (it would turn CR LF into CR CR LF).
// A byte that is not UTF-8 (a key expression written in a DOS code page)
// is shown at the console as the OEM code page has it.

#include "console_host.h"

#include "utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace int21::console_host {
namespace {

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

HANDLE out_handle(int stream) { return stream == 0 ? std_handle(1, STD_OUTPUT_HANDLE) : std_handle(2, STD_ERROR_HANDLE); }
HANDLE in_handle() { return std_handle(0, STD_INPUT_HANDLE); }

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

// A sequence cut at the end of a block, held for the console's next write.
std::string held_out[2];

[[noreturn]] void output_failed(DWORD err) {
    // A reader that has gone (a closed pipe) ends the program quietly. The
    // system says so as a pipe being closed or without data; Wine, when the
    // reader's end is gone, as a pipe no longer connected.
    if (err != ERROR_NO_DATA && err != ERROR_BROKEN_PIPE && err != ERROR_PIPE_NOT_CONNECTED) {
        std::string msg = program_name();
        msg += ": write error on standard output: ";
        msg += error_text(err);
        msg += message_line_end();
        write_all(out_handle(1), msg, nullptr);
    }
    ExitProcess(1);
}

// The console's input mode before the key read, put back by the handler
// when Ctrl-C or Ctrl-Break ends the program meanwhile.
HANDLE key_console;
DWORD saved_mode;

BOOL WINAPI on_break(DWORD) {
    SetConsoleMode(key_console, saved_mode);
    return FALSE;  // then the default: the program ends
}

}  // namespace

void write_stream(int stream, std::string_view data, bool& failed) {
    if (!write_all(out_handle(stream), data, &held_out[stream])) {
        DWORD err = GetLastError();
        failed = true;
        if (stream == 0) output_failed(err);
    }
}

void write_unbuffered(int stream, std::string_view data) { write_all(out_handle(stream), data, nullptr); }

void finish() {
    // A sequence still held for the console is written as it stands.
    for (int i = 0; i < 2; ++i)
        if (!held_out[i].empty()) {
            std::string rest = std::move(held_out[i]);
            held_out[i].clear();
            write_all(out_handle(i), rest, nullptr);
        }
}

// What the console gave in UTF-16, as UTF-8, or the bytes ReadFile gave.
bool read_input(std::string& into) {
    into.clear();
    HANDLE h = in_handle();
    if (is_console(h)) {
        char16_t wide[4096];
        DWORD n = 0;
        if (!ReadConsoleW(h, wide, static_cast<DWORD>(std::size(wide)), &n, nullptr) || n == 0) return false;
        into = utf16_to_utf8(std::u16string_view(wide, n));
        return true;
    }
    char bytes[4096];
    DWORD n = 0;
    // A pipe whose writer has gone says so as an error: that is its end.
    if (!ReadFile(h, bytes, sizeof bytes, &n, nullptr) || n == 0) return false;
    into.assign(bytes, n);
    return true;
}

namespace {

// Whether a key pressed down ends a wait for a key: every key does but
// those that only change what the next key means (Shift, Ctrl, Alt, the
// Windows keys, the locks), as under DOS.
bool ends_wait(const KEY_EVENT_RECORD& key) {
    if (!key.bKeyDown) return false;
    switch (key.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN: case VK_APPS:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
        return false;
    default:
        return true;
    }
}

}  // namespace

key_read read_key(std::string& into) {
    HANDLE h = in_handle();
    if (!is_console(h) || !GetConsoleMode(h, &saved_mode)) return key_read::no_terminal;
    key_console = h;
    SetConsoleCtrlHandler(on_break, TRUE);
    SetConsoleMode(h, saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    // The console's input events, not its characters: an arrow or a
    // function key gives no character, and a read of characters would wait
    // on past it. A key with a character gives that character (a character
    // beyond the basic plane comes as two events, one code unit each);
    // one without, a NUL, as DOS's read gave first for such a key (the
    // scan code DOS gave next is not kept, so that the next wait waits).
    std::u16string key;
    bool ended = false;
    for (;;) {
        INPUT_RECORD event;
        DWORD n = 0;
        if (!ReadConsoleInputW(h, &event, 1, &n) || n == 0) {
            ended = true;
            break;
        }
        if (event.EventType != KEY_EVENT || !ends_wait(event.Event.KeyEvent)) continue;
        char16_t c = static_cast<char16_t>(event.Event.KeyEvent.uChar.UnicodeChar);
        if (c == 0) {
            key.assign(1, u'\0');
            break;
        }
        key += c;
        if (c < 0xd800 || c > 0xdbff) break;
    }
    SetConsoleMode(h, saved_mode);
    SetConsoleCtrlHandler(on_break, FALSE);
    if (ended && key.empty()) return key_read::end;
    into = key == u"\0" ? std::string(1, '\0') : utf16_to_utf8(key);
    return key_read::got;
}

}  // namespace int21::console_host
