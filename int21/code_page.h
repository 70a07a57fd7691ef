#pragma once
// Texts stored in a DOS code page (the key expressions and FOR conditions an
// index header keeps, the keys of its tree), shown in UTF-8. The bytes'
// characters come from the host's own converter (iconv on Linux, the
// system's code page tables on Windows), asked once for each of the 256
// bytes when the code page is opened.

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace int21 {

class code_page {
public:
    // The code page `name` names: its number, alone or after "CP" (either
    // case), such as 850 or cp850. Null when it names none, or one that
    // the host cannot convert or that is not a single-byte code page (DOS
    // texts are one byte a character, upper-cased byte by byte).
    static std::unique_ptr<code_page> open(std::string_view name);

    unsigned number() const { return number_; }
    // `bytes` in UTF-8: each byte is its character in the code page; a
    // byte the code page leaves undefined is U+FFFD.
    std::string to_utf8(std::string_view bytes) const;

private:
    code_page() = default;
    unsigned number_ = 0;
    std::array<std::string, 256> chars_;
};

// The code page the system's DOS programs write in: Windows' OEM code page,
// 0 where the host has none (Linux).
unsigned host_dos_code_page();

}  // namespace int21
