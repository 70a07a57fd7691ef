#pragma once
// INT 21h 43h, get and set file attributes, over the host's permission bits
// and the extended attribute user.DOSATTRIB (attribute_word.h says how).
//
// Only a regular file has an attribute word here. A search's match is
// reached by its name in the folder searched, which must still lead to the
// file the search found, and is not followed through a link unless the
// search followed it. The service works on a file through one descriptor
// it holds after looking at what the name holds (so that no device, FIFO
// or socket is ever opened). A get gives the caller what it read, held:
// the file and its value; the set that follows is given that, so that it
// changes the very file the get read, from the value the get read,
// whatever has taken its name meanwhile (FILEATTR reads, edits and writes
// one file). A set writes nothing when the word does not change, finds
// what the host would refuse before writing, is not cut by a signal
// (signals.h), and undoes on that same file what it wrote when it fails.

#include "attribute_word.h"
#include "attribute_word.h"
#include "host_result.h"
#include "opened_file.h"
#include "target.h"

#include <string_view>

namespace int21 {

// What a get read of a file, held for the set: the file itself and its
// attribute state.
struct held_attributes {
    opened_file file;
    bool path_only = false;
    attribute_state state;

    attr_word word() const;
};

// The get, on a target: the search's match uses what the search read of
// it when the name still leads to it and nothing has changed since.
result<held_attributes> get_attributes(target& file);
// The set, on what a get read.
status set_attributes(held_attributes& held, attr_word word);

// Both on a DOS path, each resolving it anew.
result<attr_word> get_attributes(std::string_view dos_path);
status set_attributes(std::string_view dos_path, attr_word word);

// The same on a file a caller holds open (a handle just created), whose
// host name is `host_name`.
status set_attributes_of(int fd, std::string_view host_name, attr_word word);

}  // namespace int21
