#pragma once
// The format texts of the programs' messages, for both hosts' consoles:
// %s a text, %c one character, %% a percent sign; any other directive is
// written as it stands. Each piece of text goes to `put` as it comes.
//
// A %s text (and a %c character) is a name the host gave (of a file, a folder, a drive map), a
// pattern or a reason: it never drives the terminal. Each control byte in
// it (00h to 1Fh, 7Fh) is shown as "?", and so is each C1 control in UTF-8
// (C2h followed by 80h to 9Fh), as ls shows such names at a terminal; the
// control characters of the format text itself (the bell, the line ends,
// the tab) are written as they are.

#include <cstdarg>
#include <cstring>
#include <string_view>

namespace int21 {

// `text` with each control byte shown as "?", to `put` in pieces.
template <class Put>
void put_shown(std::string_view text, Put&& put) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c >= 0x20 && c != 0x7F && !c1) continue;
        if (i > start) put(text.substr(start, i - start));
        put(std::string_view("?"));
        if (c1) ++i;
        start = i + 1;
    }
    if (start < text.size()) put(text.substr(start));
}

template <class Put>
void format_message(const char* format, va_list ap, Put&& put) {
    const char* p = format;
    while (*p) {
        const char* pct = std::strchr(p, '%');
        if (!pct) {
            put(std::string_view(p));
            break;
        }
        if (pct > p) put(std::string_view(p, static_cast<std::size_t>(pct - p)));
        char c = pct[1];
        if (c == 's') {
            const char* text = va_arg(ap, const char*);
            put_shown(std::string_view(text ? text : "(null)"), put);
            p = pct + 2;
        } else if (c == 'c') {
            char ch = static_cast<char>(va_arg(ap, int));
            put_shown(std::string_view(&ch, 1), put);
            p = pct + 2;
        } else {
            put(std::string_view("%"));
            p = c == '%' ? pct + 2 : pct + 1;
        }
    }
}

}  // namespace int21
