#pragma once
// INT 21h 43h, get and set file attributes, over the host's permission bits
// and the extended attribute user.DOSATTRIB:
//   read-only 01h  the owner may not write, or the stored word says so
//   hidden    02h  the name begins with a dot, or the stored word says so
//   system    04h, archive 20h  from the stored word
//   directory 10h  from the file type

#include "dos_attr.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace int21 {

inline constexpr const char* DOSATTRIB_NAME = "user.DOSATTRIB";

// The stored word and the derived one, as pure functions so that searches
// and the attribute service agree bit for bit.
attr_word derive_attributes(mode_t mode, bool dot_name, std::optional<std::uint32_t> stored);

// The stored word of a file: nullopt when it has none, or one in a form
// that is neither the text form nor Samba's.
std::optional<std::uint32_t> read_stored_word(const std::string& host_path);

bool get_attributes(std::string_view dos_path, attr_word& word);
bool set_attributes(std::string_view dos_path, attr_word word);

// The same on a host path, for callers that have resolved it already.
bool get_host_attributes(const std::string& host_path, attr_word& word);
bool set_host_attributes(const std::string& host_path, attr_word word);

}  // namespace int21
