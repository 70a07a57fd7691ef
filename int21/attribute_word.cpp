#include "attribute_word.h"

#include "little_endian.h"


namespace int21 {

namespace {

constexpr std::uint32_t SAMBA_VALID_ATTRIB = 0x01;

using le::u16;
using le::u32;
using le::put_u16;
using le::put_u32;

// "0x" and one to eight hex digits.
std::optional<std::uint32_t> parse_hex_text(std::string_view t) {
    if (t.size() < 3 || t.size() > 10 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return std::nullopt;
    std::uint32_t word = 0;
    for (char c : t.substr(2)) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        word = word << 4 | static_cast<std::uint32_t>(d);
    }
    return word;
}

// Bytes that follow the flags and attribute fields, per version.
std::size_t samba_tail_size(int version) {
    switch (version) {
    case 3: return 4 + 8 + 8 + 8 + 8;  // EA size, size, allocation size, create time, change time
    case 4: return 8 + 8;              // itime, create time
    case 5: return 8;                  // create time
    default: return 0;
    }
}

std::size_t align(std::size_t at, std::size_t to) { return (at + to - 1) / to * to; }

}  // namespace

std::optional<dosattrib_info> parse_dosattrib(std::string_view value) {
    std::size_t nul = value.find('\0');
    if (nul == std::string_view::npos || nul + 1 == value.size()) {
        auto word = parse_hex_text(value.substr(0, nul == std::string_view::npos ? value.size() : nul));
        if (!word) return std::nullopt;
        return dosattrib_info{dosattrib_form::text, *word, 0, 0, 0};
    }
    // Samba: the NUL-terminated string, padded to an even offset; the
    // 16-bit version; the version again, 16-bit, as the union's switch;
    // then, at the next 4-byte boundary, the valid-fields word, the
    // attribute word and the fields of that version.
    std::size_t version_at = align(nul + 1, 2);
    if (version_at + 4 > value.size()) return std::nullopt;
    int version = u16(value, version_at);
    std::size_t tail = samba_tail_size(version);
    if (tail == 0) return std::nullopt;
    std::size_t fields_at = align(version_at + 4, 4);
    if (u16(value, version_at + 2) != version) return std::nullopt;
    if (fields_at + 8 + tail > value.size()) return std::nullopt;
    if (version == 3 && nul > 0 && !parse_hex_text(value.substr(0, nul))) return std::nullopt;
    std::size_t flags_at = fields_at, word_at = fields_at + 4;
    // Samba reads the attribute field whatever the valid-fields word says of
    // it, and so does this: a value without the flag shows Samba's bits.
    std::uint32_t word = u32(value, word_at);
    return dosattrib_info{dosattrib_form::samba, word, version, word_at, flags_at};
}

std::string dosattrib_text(std::uint32_t word) {
    // "0x", the word in lower-case hex without leading zeros, and the NUL.
    char digits[8];
    std::size_t n = 0;
    do digits[n++] = "0123456789abcdef"[word & 0xF];
    while ((word >>= 4) != 0);
    std::string text("0x");
    while (n > 0) text += digits[--n];
    text += '\0';
    return text;
}

std::optional<std::string> update_dosattrib(std::string_view value, std::uint32_t word) {
    auto info = parse_dosattrib(value);
    if (!info) return std::nullopt;
    if (info->form == dosattrib_form::text) return dosattrib_text(word);

    std::string out(value);
    // Samba marks the attribute field valid in every value it writes; so
    // does a change here.
    put_u32(out, info->flags_offset, u32(out, info->flags_offset) | SAMBA_VALID_ATTRIB);
    put_u32(out, info->word_offset, word);
    if (info->version != 3) return out;

    // Version 3 leads with the text form of the same word, which changes
    // length with it: the header after it is laid out anew, as Samba's NDR
    // marshalling lays it out, and the fields follow unchanged.
    std::string rebuilt = dosattrib_text(word);
    rebuilt.resize(align(rebuilt.size(), 2), '\0');
    put_u16(rebuilt, 3);
    put_u16(rebuilt, 3);
    rebuilt.resize(align(rebuilt.size(), 4), '\0');
    rebuilt.append(out, info->flags_offset, std::string::npos);
    return rebuilt;
}

std::optional<std::uint32_t> stored_word(const stored_value& value) {
    if (value.state != value_state::stored) return std::nullopt;
    auto info = parse_dosattrib(value.bytes);
    if (!info) return std::nullopt;
    return info->word;
}

attr_word derive_attributes(permission_bits mode, bool dot_name, std::optional<std::uint32_t> stored) {
    attr_word w = stored ? static_cast<attr_word>(*stored & ATTR_CHANGEABLE) : 0;
    if (!(mode & OWNER_WRITE)) w |= ATTR_READONLY;
    if (dot_name) w |= ATTR_HIDDEN;
    return w;
}

result<attribute_plan> plan_attributes(const attribute_state& old, attr_word word) {
    std::optional<std::uint32_t> old_stored = stored_word(old.value);
    attr_word old_word = derive_attributes(old.mode, old.dot_name, old_stored);
    word &= ATTR_CHANGEABLE;
    permission_bits mode = old.mode & PERMISSION_BITS;
    attribute_plan plan;
    plan.mode = mode;
    if (word == old_word) {
        plan.write_value = false;
        return plan;
    }
    // A file system without extended attributes keeps read-only in the
    // write bits and nothing else: a change of A, H or S fails there before
    // anything is written.
    const bool unsupported = old.value.state == value_state::unsupported;
    if (unsupported && ((old_word ^ word) & ~ATTR_READONLY)) return host_error{ENOTSUP};
    if (old.dot_name && !(word & ATTR_HIDDEN)) return host_error{EPERM};

    std::uint32_t stored_bits = word;
    if (old.dot_name) stored_bits = (stored_bits & ~std::uint32_t{ATTR_HIDDEN}) | (old_stored.value_or(0) & ATTR_HIDDEN);
    std::uint32_t kept = old_stored.value_or(0) & ~std::uint32_t{ATTR_CHANGEABLE};
    std::uint32_t new_word = kept | stored_bits;
    if (unsupported) {
        plan.write_value = false;
    } else {
        if (old.value.state == value_state::stored) {
            auto value = update_dosattrib(old.value.bytes, new_word);
            if (!value) return host_error{EINVAL};
            plan.value = std::move(*value);
        } else {
            plan.value = dosattrib_text(new_word);
        }
        plan.write_value = new_word != old_stored.value_or(0);
    }
    if ((old_word ^ word) & ATTR_READONLY) {
        constexpr permission_bits OTHERS_READ = 0044;
        plan.mode = (word & ATTR_READONLY) ? mode & ~WRITE_BITS
                                           : mode | OWNER_WRITE | (((mode & OTHERS_READ) >> 1) & ~old.umask);
    }
    return plan;
}

}  // namespace int21
