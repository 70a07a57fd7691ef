#pragma once
// What each host's resolver does for lookup.cpp, which walks DOS paths the
// same way on every host: the folders of a path are found by the host's
// own find_dir (lookup.h); the names of a folder listed, and a name in a
// folder opened, here.

#include "host_file.h"
#include "host_result.h"
#include "opened_file.h"

#include <functional>
#include <string>
#include <string_view>

namespace int21 {

namespace lookup_host {

// Each entry of the folder `dir` with whether it is a symbolic link, "."
// and ".." left out.
status list_entries(host_ref dir, const std::function<void(std::string_view, bool link)>& each);
// The entry `name` of the folder `dir`, opened with `flags` (as open_name
// takes them), with what the host says of it.
result<opened_file> open_in(host_ref dir, const char* name, int flags);

// The path up to a link the host's walk refused to follow, as the user
// typed it, for refused_link.
void refuse_link(std::string typed);

}  // namespace lookup_host
}  // namespace int21
