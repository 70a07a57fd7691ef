#pragma once
// DOS paths to what the host holds: folders by descriptor, files by name in
// the folder that holds them. A name is tried as spelled first, which costs
// only the call that uses it; when the host knows no such name, the entry
// equal to it without regard to case is used (the first in the order of
// name_before: case-blind, then byte order), as DOS finds names. A folder
// of a path is tried in another spelling also when the exact spelling is
// there but is no folder.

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
    bool from_root = false;          // `names` start at the drive's root, else at its current directory
    std::vector<std::string> names;  // the host names walked
    host_handle held;                // empty when no name was walked
    host_ref fd = NO_REF;            // held, or the drive's own descriptor of its root or current directory
    shared_handle shared;            // what holds the drive's own descriptor, when `fd` is that
};
result<found_dir> find_dir(std::string_view dos_path);
// The same for a path already parsed, from the drive it names (each host's
// own walk: linux/lookup.cpp, windows/lookup.cpp).
result<found_dir> find_dir(const drive_start& start, const dos_path_text& text);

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
