#pragma once
// The host's side of the DOS attributes: on Linux the extended attribute
// user.DOSATTRIB, where Samba, Wine and DOSEMU keep a file's attribute
// word, read and written on a file held open (linux/stored_value.h); on
// Windows the system's own four bits. And INT 21h 43h's change on a file
// held so, in one sequence (attribute_word.h has the word, the value's
// forms and the plan; target.h reaches a file by match or path).
//
// Only a regular file has an attribute word here. The service works on a
// file through one descriptor it holds after looking at what the name
// holds (so that no device, FIFO or socket is ever opened). A get gives
// the caller what it read, held: the file and its value; the set that
// follows is given that, so that it changes the very file the get read,
// from the value the get read, whatever has taken its name meanwhile
// (FILEATTR reads, edits and writes one file). A set writes nothing when
// the word does not change, finds what the host would refuse before
// writing, is not cut by a signal (signals.h), and undoes on that same
// file what it wrote when it fails.

#include "attribute_word.h"
#include "host_file.h"
#include "host_result.h"
#include "opened_file.h"

#include <string>
#include <string_view>

namespace int21 {

// --- INT 21h 43h on a file held

// What a get read of a file, held for the set: the file itself and its
// attribute state.
struct held_attributes {
    opened_file file;
    bool path_only = false;
    attribute_state state;

    attr_word word() const;
};

// Holds `file` for a get: a regular file (ELOOP for a link, EISDIR for a
// folder, ENOENT for anything else), whose value is read unless `known` is
// the value already read of it.
result<held_attributes> hold_attributes(opened_file file, bool path_only, const stored_value* known);
// The set, on what a get read.
status set_attributes(held_attributes& held, attr_word word);

// The same on a file a caller holds open (a handle just created), whose
// host name is `host_name`.
status set_attributes_of(host_ref file, std::string_view host_name, attr_word word);

}  // namespace int21
