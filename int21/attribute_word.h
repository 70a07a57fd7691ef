#pragma once
// The DOS attribute word and its change, as pure functions: searches, the
// attribute service and its tests agree bit for bit because they all come
// here.
//   read-only 01h  the owner may not write, or the stored word says so
//   hidden    02h  the name begins with a dot, or the stored word says so
//   system    04h, archive 20h  from the stored word
// The stored word is the value of the extended attribute user.DOSATTRIB,
// in the two forms that Wine, DOSEMU and Samba write: the text form "0x22"
// (optionally with its NUL), and Samba's NDR-encoded binary form, versions
// 3 to 5. The host calls live in attributes.h.

#include "host_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace int21 {

// --- the word, as INT 21h 43h reports it and the search record carries it

using attr_word = std::uint16_t;

inline constexpr attr_word ATTR_READONLY = 0x01;
inline constexpr attr_word ATTR_HIDDEN = 0x02;
inline constexpr attr_word ATTR_SYSTEM = 0x04;
inline constexpr attr_word ATTR_VOLUME = 0x08;
inline constexpr attr_word ATTR_DIRECTORY = 0x10;
inline constexpr attr_word ATTR_ARCHIVE = 0x20;

// The bits a user may change and that the host keeps in user.DOSATTRIB.
inline constexpr attr_word ATTR_CHANGEABLE = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// Bits that keep an entry out of a search unless the search mask names them.
inline constexpr attr_word ATTR_SPECIAL = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY;

// --- the stored value

inline constexpr const char* DOSATTRIB_NAME = "user.DOSATTRIB";

enum class value_state {
    none,         // the file has no value
    stored,       // it has one (bytes may be empty: longer than any form known)
    unsupported,  // the file system keeps no extended attributes
};

struct stored_value {
    value_state state = value_state::none;
    std::string bytes;
};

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

// --- the word of a file, and the plan of a change

// The permission bits of a file, as the host that keeps the stored value
// has them (a POSIX mode: owner, group and others).
using permission_bits = std::uint32_t;
inline constexpr permission_bits PERMISSION_BITS = 07777;
inline constexpr permission_bits OWNER_WRITE = 0200;
inline constexpr permission_bits WRITE_BITS = 0222;

// The word a stored value holds: nullopt when there is none, or when it is
// in a form that is neither the text form nor Samba's.
std::optional<std::uint32_t> stored_word(const stored_value& value);

attr_word derive_attributes(permission_bits mode, bool dot_name, std::optional<std::uint32_t> stored);

// What the host holds of a file's attributes, and the process's file mode
// creation mask, which the write permission given back respects.
struct attribute_state {
    permission_bits mode = 0;
    bool dot_name = false;
    stored_value value;
    permission_bits umask = 022;
};

// What a change of the word to `word` writes: the permission bits and the
// stored value. The change is planned from the word read (derived from the
// stored value, the write bits and the name): when `word` is that word,
// nothing is written at all. Otherwise the write permission bits change
// only when read-only does: setting it clears every write bit; clearing it
// gives write permission back to the owner and to each other class that
// may read, less the umask, as Wine does. The four bits go into the stored
// value, whose other bits and fields are kept (a Samba value changes in
// place), but for hidden on a dot name: that is the name's, and the stored
// bit stays as it was (so a dot-named link never stores it on the file it
// leads to). `write_value` is false when the stored word would not change.
// On a file system without extended attributes only read-only changes (in
// the write bits, no value written); a change of A, H or S there fails
// (ENOTSUP). Fails too, changing nothing, for a dot name that is to lose
// hidden (EPERM) and a value in another program's form (EINVAL).
struct attribute_plan {
    permission_bits mode = 0;
    std::string value;
    bool write_value = true;
};
result<attribute_plan> plan_attributes(const attribute_state& old, attr_word word);

}  // namespace int21
