// INT 21h 39h, 41h and 56h on DOS paths, the same on every host: each
// path resolved, then the host's change on the folder and name it names
// (files.cpp, files_win.cpp).

#include "files.h"

namespace int21 {

status make_dir(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return make_dir(*where);
}

status delete_file(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return delete_file(*where);
}

status rename_file(std::string_view old_path, std::string_view new_path) {
    auto from = find_name(old_path);
    auto to = find_name(new_path);
    if (!from) return host_error{from.error()};
    if (!to) return host_error{to.error()};
    return rename_file(*from, *to);
}

}  // namespace int21
