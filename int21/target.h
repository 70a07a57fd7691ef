#pragma once
// What a file service acts on, named once: the search's match as the
// search handed it over (its folder, name, identity and what the search
// holds of it), or a folder held open and a name in it, resolved from a
// DOS path.

#include "host_result.h"
#include "lookup.h"
#include "search.h"

#include <string_view>
#include <variant>

namespace int21 {

using target = std::variant<found_match, found_name>;

inline result<target> path_target(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return target{std::move(*where)};
}

}  // namespace int21
