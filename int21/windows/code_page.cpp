// Code pages on Windows: the system's own tables, through
// MultiByteToWideChar.

#include "code_page_host.h"

#include "utf.h"

#include <windows.h>

namespace int21::code_page_host {

byte_char decode_byte(unsigned number, unsigned char byte, std::string& utf8) {
    CPINFO info;
    // In a page with longer characters a byte may be only a lead byte, so such pages are refused
    // before any conversion.
    if (!IsValidCodePage(number) || !GetCPInfo(number, &info) || info.MaxCharSize != 1)
        return byte_char::not_single_byte;
    char in = static_cast<char>(byte);
    wchar_t wide[4];
    // The flag makes a byte without a character fail instead of being replaced; utf8 then keeps
    // its old content.
    int n = MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
    if (n <= 0) return byte_char::undefined;
    utf8 = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide), static_cast<std::size_t>(n)));
    return byte_char::defined;
}

unsigned dos_code_page() { return GetOEMCP(); }

}  // namespace int21::code_page_host
