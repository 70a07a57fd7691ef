// INT 21h 43h on Windows: the attribute word is the system's own four bits
// (read-only, hidden, system, archive have the same values in DOS and in
// FILE_ATTRIBUTE_*), read from the file held and written with
// SetFileAttributesW. There is no stored value and no permission bit to
// keep in step.

#include "attributes.h"

#include "host_object_win.h"
#include "signals.h"

namespace int21 {
namespace {

constexpr DWORD WORD_BITS = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
// The bits SetFileAttributesW takes; the others (compressed, encrypted,
// reparse point ...) are the system's to keep.
constexpr DWORD SETTABLE = WORD_BITS | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                           FILE_ATTRIBUTE_TEMPORARY;

DWORD with_word(DWORD attributes, attr_word word) {
    DWORD a = (attributes & SETTABLE & ~WORD_BITS) | (word & WORD_BITS);
    return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

status write_attributes(const std::wstring& path, DWORD attributes) {
    if (!SetFileAttributesW(path.c_str(), attributes)) return last_win_error();
    return {};
}

}  // namespace

attr_word held_attributes::word() const { return static_cast<attr_word>(file.st.attributes & WORD_BITS); }

result<held_attributes> hold_attributes(opened_file file, bool path_only, const stored_value*) {
    if (file.st.attributes & FILE_ATTRIBUTE_DIRECTORY) return host_error{EISDIR};
    held_attributes held;
    held.file = std::move(file);
    held.path_only = path_only;
    return held;
}

status set_attributes(held_attributes& held, attr_word word) {
    DWORD now = held.file.st.attributes;
    DWORD wanted = with_word(now, word);
    if ((wanted & WORD_BITS) == (now & WORD_BITS)) return {};
    // The name must still lead to the file the get read: the change is made
    // by name, and another file may have taken it meanwhile.
    const std::wstring& path = held.file.fd.get()->path;
    auto again = open_file_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, true);
    if (!again) return host_error{again.error()};
    auto facts = facts_of(again->get()->handle);
    if (!facts) return host_error{facts.error()};
    if (held.file.st.id.known() && facts->id != held.file.st.id) return host_error{ENOENT};
    change_window window;
    if (status s = write_attributes(path, wanted); !s) return s;
    // Read back: what the system kept is what the file now has.
    auto after = facts_of(held.file.fd.get()->handle);
    if (after) held.file.st.attributes = after->attributes;
    if (!after || (after->attributes & WORD_BITS) != (wanted & WORD_BITS)) {
        (void)write_attributes(path, with_word(now, static_cast<attr_word>(now)));
        return host_error{after ? EPERM : after.error()};
    }
    return {};
}

status set_attributes_of(host_ref file, std::string_view, attr_word word) {
    auto facts = facts_of(file->handle);
    if (!facts) return host_error{facts.error()};
    if ((facts->attributes & WORD_BITS) == (word & WORD_BITS)) return {};
    return write_attributes(file->path, with_word(facts->attributes, word));
}

}  // namespace int21
