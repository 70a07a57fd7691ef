#pragma once
// What each host's resolver does for lookup.cpp, which walks DOS paths the
// same way on every host: the folders of a path are found by the host's
// own find_dir (lookup.h); the names of a folder listed, and a name in a
// folder opened, here.

#include "host_file.h"
#include "host_result.h"
#include "opened_file.h"

#include <functional>
#include <string_view>

namespace int21 {

namespace lookup_host {

// Each entry of the folder `dir`, "." and ".." left out.
status list_names(host_ref dir, const std::function<void(std::string_view)>& each);
// The entry `name` of the folder `dir`, opened with `flags` (as open_name
// takes them), with what the host says of it.
result<opened_file> open_in(host_ref dir, const char* name, int flags);

}  // namespace lookup_host
}  // namespace int21
