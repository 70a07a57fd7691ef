#pragma once
// The value of the extended attribute user.DOSATTRIB, in the two forms that
// Wine, DOSEMU and Samba write: the text form "0x22" (optionally with its
// NUL), and Samba's NDR-encoded binary form, versions 3 to 5. Pure functions
// over bytes; the host calls live in attributes.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace int21 {

enum class dosattrib_form { text, samba };

struct dosattrib_info {
    dosattrib_form form;
    std::uint32_t word;        // the stored attribute word, whatever Samba's valid-fields word says
    int version;               // Samba's version (3, 4, 5); 0 for the text form
    std::size_t word_offset;   // Samba: offset of the 32-bit attribute field
    std::size_t flags_offset;  // Samba: offset of the valid-fields word
};

// nullopt when the bytes hold neither form: such a value counts as none.
std::optional<dosattrib_info> parse_dosattrib(std::string_view value);

// The text form of a word, with the NUL that DOSEMU and Samba write.
std::string dosattrib_text(std::uint32_t word);

// A stored value with its attribute word replaced by `word`, every other
// byte kept. Text values become the text of `word`; Samba values keep their
// version and every field, and version 3 also renews its leading text.
// nullopt when `value` is in neither form.
std::optional<std::string> update_dosattrib(std::string_view value, std::uint32_t word);

}  // namespace int21
