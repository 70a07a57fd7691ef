// Reading and updating user.DOSATTRIB values of any bytes: a value is
// either rejected by both, or updates into a value of the same form that
// reads back as the new word and keeps every byte but the attribute field,
// its valid flag, and (version 3) the leading text.
#include "attribute_word.h"
#include "attribute_word.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t word;
    std::memcpy(&word, data, 4);
    std::string value(reinterpret_cast<const char*>(data) + 4, size - 4);

    auto info = int21::parse_dosattrib(value);
    auto updated = int21::update_dosattrib(value, word);
    if (info.has_value() != updated.has_value()) std::abort();

    auto text = int21::dosattrib_text(word);
    auto text_info = int21::parse_dosattrib(text);
    if (!text_info || text_info->word != word || text_info->form != int21::dosattrib_form::text) std::abort();

    // The derived word never carries bits the stored word may not give.
    auto derived = int21::derive_attributes(0100644, false, info ? std::optional(info->word) : std::nullopt);
    if (derived & ~int21::ATTR_CHANGEABLE) std::abort();
    if (!info) return 0;

    auto again = int21::parse_dosattrib(*updated);
    if (!again || again->form != info->form || again->word != word) std::abort();
    if (info->form == int21::dosattrib_form::samba) {
        if (again->version != info->version) std::abort();
        std::size_t old_tail = info->word_offset + 4, new_tail = again->word_offset + 4;
        if (value.size() - old_tail != updated->size() - new_tail) std::abort();
        if (value.compare(old_tail, std::string::npos, *updated, new_tail, std::string::npos) != 0) std::abort();
        if (info->version != 3 && (updated->size() != value.size() ||
                                   value.compare(0, info->flags_offset, *updated, 0, info->flags_offset) != 0))
            std::abort();
    }
    return 0;
}
