// The Linux host's hold of a target: descriptors, O_PATH for a name.

#include "target_hold.h"

#include "search_host.h"

#include <fcntl.h>

namespace int21 {

// The search's match: the file it holds, once its name has been looked at
// again; the value the search read, while the change time says nothing
// has been written since.
result<held_attributes> hold_match(found_match& m) {
    if (!m.checked) TRY(check_match(m));
    const stored_value* known = m.value_current && m.value ? &*m.value : nullptr;
    bool path_only = m.path_only;
    m.checked = false;
    return hold_attributes(opened_file{std::move(m.fd), m.st, m.name, {}, m.from}, path_only, known);
}

// A file named by a folder and a name: held by an O_PATH descriptor,
// looked at before anything is opened. A name that is a link leads to its
// target, as a name given to chmod does.
result<held_attributes> hold_name(const found_name& where) {
    return hold_attributes(TRY(open_name(where, O_PATH)), true, nullptr);
}

}  // namespace int21
