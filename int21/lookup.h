#pragma once
// DOS paths to what the host holds: folders by descriptor, files by name in
// the folder that holds them. A path is made canonical first, as DOS makes
// it (dos_path.h): a ".." cancels the name before it, and one that climbs
// above the folder the path starts from takes the parent of that folder as
// the drive holds it, never a walk of names from the root. A name is tried
// as spelled first, which costs only the call that uses it; when the host
// knows no such name, the entry equal to it without regard to case is used
// (the first in the order of name_before: case-blind, then byte order; an
// entry that is no link before any link), as DOS finds names. A folder of
// a path is tried in another spelling also when the exact spelling is there
// but is no folder. A link on the way is followed only when the host's
// rule for links says so (links.h on Linux).

#include "dos_path.h"
#include "drives.h"
#include "host_result.h"
#include "host_file.h"
#include "opened_file.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

// The folder a DOS path names, held open (O_PATH).
struct found_dir {
    int drive = 0;
    std::vector<std::string> names;  // the host names from the drive's root
    host_handle held;                // empty when the folder is one held already
    host_ref fd = NO_REF;            // held, or `shared`
    shared_handle shared;            // a folder the drive (or the way) holds, when `fd` is that
    // The folders of the way a ".." goes back by, where the host's own ".."
    // would not: way[k] holds the folder of names[0..k) when the next one
    // was reached through a link; empty elsewhere (drives.h).
    std::vector<shared_handle> way;
};
// ENODEV when the path names a drive that is not there; LINK_REFUSED for a
// link on the way that is not followed (refused_link names it).
result<found_dir> find_dir(std::string_view dos_path);
// The same for a path already parsed, from the drive it names (each host's
// own walk: linux/lookup.cpp, windows/lookup.cpp).
result<found_dir> find_dir(const drive_start& start, const dos_path_text& text);
// The link the last lookup refused to follow, as the user typed the path up
// to it (SUB, or C:\DATA\LINK).
const std::string& refused_link();

// The folder and the last name of a DOS path that names a file.
struct found_name {
    found_dir dir;
    std::string name;
};
result<found_name> find_name(std::string_view dos_path);

// The entries of the folder `dir_fd` equal to `name` without regard to
// case, in the order of name_before. ENOENT when there is none.
result<std::vector<std::string>> folded_names(host_ref dir_fd, std::string_view name);
// The first of them.
result<std::string> folded_name(host_ref dir_fd, std::string_view name);

// Runs `op` (const char* host name -> result<T>) on `name` in `dir_fd`: as
// spelled, then, when the host answers that no such name exists, on the
// entry folded_name finds.
template <class T, class Op>
result<T> by_name(host_ref dir_fd, const std::string& name, Op&& op) {
    result<T> r = op(name.c_str());
    if (r || r.error() != ENOENT) return r;
    auto folded = folded_name(dir_fd, name);
    if (!folded || *folded == name) return r;
    return op(folded->c_str());
}

// The folder `dir` names, held by a handle of its own (for the drive table
// to keep as a current directory): a folder the user may not enter fails.
result<host_handle> hold_dir(found_dir& dir);

// Opens the file `where` names with `flags` (O_RDONLY, O_WRONLY, O_RDWR or
// O_PATH; OPEN_FLAGS are added), found without regard to case.
result<opened_file> open_name(const found_name& where, int flags);
// The same for the file a DOS path names: resolved, then opened.
result<opened_file> open_file(std::string_view dos_path, int flags);

}  // namespace int21
