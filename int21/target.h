#pragma once
// What a file service acts on, named once: the search's match as the
// search handed it over (its folder, name, identity and what the search
// holds of it), or a folder held open and a name in it, resolved from a
// DOS path. INT 21h 43h reaches its file through a target.

#include "attributes.h"
#include "host_result.h"
#include "lookup.h"
#include "search.h"

#include <string_view>
#include <variant>

namespace int21 {

using target = std::variant<found_match, found_name>;

result<target> path_target(std::string_view dos_path);

// The get, on a target: the search's match uses what the search read of
// it when the name still leads to it and nothing has changed since. The
// set is attributes.h's, on what the get returned.
result<held_attributes> get_attributes(target& file);

// The file a get held, let go once the set is done: a search's match goes
// back to the search, which may close it together with others.
void let_go(held_attributes& held);

// Both on a DOS path, each resolving it anew.
result<attr_word> get_attributes(std::string_view dos_path);
status set_attributes(std::string_view dos_path, attr_word word);

}  // namespace int21
