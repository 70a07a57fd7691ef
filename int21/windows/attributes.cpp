// INT 21h 43h on Windows: the attribute word is the system's own four bits
// (read-only, hidden, system, archive have the same values in DOS and in
// FILE_ATTRIBUTE_*), read from the file held and written to that very file
// through its handle, which was opened with the right to write attributes
// (SetFileInformationByHandle; SetFileAttributesW would go by the name, and
// another file may have taken it meanwhile). The word read is the one the
// name shows (GetFileAttributesW), as the search's listing shows it. There
// is no stored value and no permission bit to keep in step.

#include "attributes.h"

#include "host_object.h"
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

status write_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO info{};  // times left 0: unchanged
    info.FileAttributes = attributes;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) return last_win_error("SetFileInformationByHandle");
    return {};
}

// The file's attributes as the system shows them by its name (what
// GetFileAttributesW and the folder's listing give), else by its handle.
// They differ under Wine, which shows a dot name hidden by its name alone.
DWORD shown_attributes(const host_object& file, DWORD by_handle) {
    DWORD a = GetFileAttributesW(file.path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return by_handle;
    return (by_handle & ~WORD_BITS) | (a & WORD_BITS);
}

// Whether the file's name still leads to the file held.
bool names_held_file(const held_attributes& held) {
    auto again = open_file_path(held.file.fd.get()->path, held.file.fd.get()->volume, FILE_READ_ATTRIBUTES, OPEN_EXISTING, true);
    if (!again) return false;
    auto facts = facts_of(*again->get());
    return facts && facts->id == held.file.st.id;
}

}  // namespace

attr_word held_attributes::word() const { return static_cast<attr_word>(file.st.attributes & WORD_BITS); }

result<held_attributes> hold_attributes(opened_file file, bool path_only, const stored_value*) {
    if (file.st.attributes & FILE_ATTRIBUTE_DIRECTORY) return host_error{EISDIR};
    held_attributes held;
    file.st.attributes = shown_attributes(*file.fd.get(), file.st.attributes);
    held.file = std::move(file);
    held.path_only = path_only;
    return held;
}

status set_attributes(held_attributes& held, attr_word word) {
    DWORD now = held.file.st.attributes;
    DWORD wanted = with_word(now, word);
    if ((wanted & WORD_BITS) == (now & WORD_BITS)) return {};
    HANDLE file = held.file.fd.get()->handle;
    change_window window;
    if (status s = write_attributes(file, wanted); !s) return s;
    // Read back: what the system kept is what the file now has.
    auto after = facts_of(*held.file.fd.get());
    if (after) {
        // By its name the file may show other bits than by its handle (a
        // dot name under Wine stays hidden); that counts when the name still
        // leads to this file.
        DWORD shown = shown_attributes(*held.file.fd.get(), after->attributes);
        if (shown != after->attributes && names_held_file(held)) after->attributes = shown;
        held.file.st.attributes = after->attributes;
    }
    if (!after || (after->attributes & WORD_BITS) != (wanted & WORD_BITS)) {
        (void)write_attributes(file, with_word(now, static_cast<attr_word>(now)));
        return after ? host_error{EPERM} : after.failure();
    }
    return {};
}

status set_attributes_of(host_ref file, std::string_view, attr_word word) {
    auto facts = TRY(facts_of(*file));
    if ((facts.attributes & WORD_BITS) == (word & WORD_BITS)) return {};
    return write_attributes(file->handle, with_word(facts.attributes, word));
}

}  // namespace int21
