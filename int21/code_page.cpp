#include "code_page.h"

#include "ascii_case.h"
#include "code_page_host.h"

namespace int21 {

std::unique_ptr<code_page> code_page::open(std::string_view name) {
    if (name.size() > 2 && ascii_upper(name[0]) == 'C' && ascii_upper(name[1]) == 'P') name.remove_prefix(2);
    if (name.empty() || name.size() > 5) return nullptr;
    unsigned number = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return nullptr;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number == 0 || number > 65535) return nullptr;
    std::unique_ptr<code_page> cp(new code_page);
    cp->number_ = number;
    for (unsigned b = 0; b < 256; ++b) {
        std::string& c = cp->chars_[b];
        switch (code_page_host::decode_byte(number, static_cast<unsigned char>(b), c)) {
        case code_page_host::byte_char::defined:
            // A byte above 7Fh given as a C1 control is a hole of the code
            // page (1252's 81h): iconv calls it undefined, Windows passes
            // it through; both hosts show it as undefined.
            if (!c.empty() && !(b >= 0x80 && c.size() == 2 && c[0] == '\xc2' &&
                                static_cast<unsigned char>(c[1]) < 0xa0))
                break;
            [[fallthrough]];
        case code_page_host::byte_char::undefined:
            c = "\xef\xbf\xbd";
            break;
        case code_page_host::byte_char::not_single_byte:
            return nullptr;
        }
    }
    // A code page that moves the ASCII letters is none whose texts can be
    // upper-cased as DOS upper-cased them.
    for (unsigned b = 'A'; b <= 'Z'; ++b)
        if (cp->chars_[b] != std::string(1, static_cast<char>(b)) ||
            cp->chars_[b + 32] != std::string(1, static_cast<char>(b + 32)))
            return nullptr;
    return cp;
}

std::string code_page::to_utf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) out += chars_[static_cast<unsigned char>(c)];
    return out;
}

unsigned host_dos_code_page() { return code_page_host::dos_code_page(); }

}  // namespace int21
