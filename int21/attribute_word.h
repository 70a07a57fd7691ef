#pragma once
// The DOS attribute word of a host file, and the change of it, as pure
// functions: searches, the attribute service and its tests agree bit for
// bit because they all come here.
//   read-only 01h  the owner may not write, or the stored word says so
//   hidden    02h  the name begins with a dot, or the stored word says so
//   system    04h, archive 20h  from the stored word

#include "dos_attr.h"
#include "host_result.h"
#include "xattr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace int21 {

inline constexpr mode_t PERMISSION_BITS = 07777;
inline constexpr mode_t OWNER_WRITE = S_IWUSR;
inline constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// The word a stored value holds: nullopt when there is none, or when it is
// in a form that is neither the text form nor Samba's.
std::optional<std::uint32_t> stored_word(const stored_value& value);

attr_word derive_attributes(mode_t mode, bool dot_name, std::optional<std::uint32_t> stored);

// What the host holds of a file's attributes.
struct attribute_state {
    mode_t mode = 0;
    bool dot_name = false;
    stored_value value;
};

// What a change of the word to `word` writes: the permission bits and the
// stored value. The write permission bits change only when read-only does
// between the word read and `word`: setting it clears every write bit,
// clearing it gives the owner write permission back. The four bits go into
// the stored value, whose other bits and fields are kept (a Samba value
// changes in place). `write_value` is false when the stored word would not
// change, so that nothing is written; `mode` is then the old mode unless
// read-only changed. Fails, changing nothing, for a file system without
// extended attributes (ENOTSUP), a dot name that is to lose hidden (EPERM),
// and a value in another program's form (EINVAL).
struct attribute_plan {
    mode_t mode = 0;
    std::string value;
    bool write_value = true;
};
result<attribute_plan> plan_attributes(const attribute_state& old, attr_word word);

}  // namespace int21
