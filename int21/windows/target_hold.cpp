// The Windows host's hold of a target: the search's match looked at again
// by name and identity, or a resolved name.

#include "target_hold.h"

#include "host_object.h"

namespace int21 {

// The search's match, held anew by its name with the right to change its
// attributes, once the name is seen to lead to the file the search found.
result<held_attributes> hold_match(found_match& m) {
    auto f = TRY(open_match(m, OPEN_LOOK));
    m.checked = false;
    return hold_attributes(std::move(f), true, nullptr);
}

result<held_attributes> hold_name(const found_name& where) {
    return hold_attributes(TRY(open_name(where, OPEN_LOOK)), true, nullptr);
}

}  // namespace int21
