// Code pages on Linux: the C library's iconv, from "CP<number>" to UTF-8.

#include "code_page_host.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace int21::code_page_host {

byte_char decode_byte(unsigned number, unsigned char byte, std::string& utf8) {
    // One converter for the 256 bytes of a code page.
    static unsigned open_number = 0;
    static iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (open_number != number) {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        cd = iconv_open("UTF-8", ("CP" + std::to_string(number)).c_str());
        open_number = number;
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) return byte_char::not_single_byte;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte), out[16];
    char* from = &in;
    char* to = out;
    std::size_t in_left = 1, out_left = sizeof out;
    if (iconv(cd, &from, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) {
        // A byte that starts a longer character: not a single-byte code page.
        if (errno == EINVAL) return byte_char::not_single_byte;
        return byte_char::undefined;
    }
    // What a stateful converter still holds.
    iconv(cd, nullptr, nullptr, &to, &out_left);
    utf8.assign(out, static_cast<std::size_t>(to - out));
    return byte_char::defined;
}

unsigned dos_code_page() { return 0; }

}  // namespace int21::code_page_host
