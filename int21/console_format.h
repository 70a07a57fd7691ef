#pragma once
// The format texts of the programs' messages, for both hosts' consoles:
// %s a text, %c one character, %% a percent sign; any other directive is
// written as it stands. Each piece of text goes to `put` as it comes.

#include <cstdarg>
#include <cstring>
#include <string_view>

namespace int21 {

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
            put(std::string_view(text ? text : "(null)"));
            p = pct + 2;
        } else if (c == 'c') {
            char ch = static_cast<char>(va_arg(ap, int));
            put(std::string_view(&ch, 1));
            p = pct + 2;
        } else {
            put(std::string_view("%"));
            p = c == '%' ? pct + 2 : pct + 1;
        }
    }
}

}  // namespace int21
