#pragma once
// INT 21h 43h, get and set file attributes, over the host's permission bits
// and the extended attribute user.DOSATTRIB (attribute_word.h says how).
//
// Only a regular file has an attribute word here. A search's match is
// reached by its name in the folder searched, which must still lead to the
// file the search found, and is not followed through a link unless the
// search followed it. The service works on a file through one O_PATH
// descriptor it opened after looking at what the name holds (so that no
// device, FIFO or socket is ever opened): a get holds the file for the set
// that follows it on the same path (FILEATTR reads, edits and writes one
// file), so that the set changes the very file the get read, from the value
// the get read, whatever has taken its name meanwhile. A set writes nothing
// when the word does not change, finds what the host would refuse before
// writing, is not cut by a signal (signals.h), and undoes on that same file
// what it wrote when it fails.

#include "dos_attr.h"
#include "host_result.h"

#include <string_view>

namespace int21 {

result<attr_word> get_attributes(std::string_view dos_path);
status set_attributes(std::string_view dos_path, attr_word word);

// The same on a file a caller holds open (a handle just created), whose
// host name is `host_name`.
status set_attributes_of(int fd, std::string_view host_name, attr_word word);

}  // namespace int21
