// INT 21h 39h, 41h and 56h on DOS paths, the same on every host: each
// path resolved, then the host's change on the folder and name it names
// (linux/files.cpp, windows/files.cpp).

#include "files.h"

namespace int21 {

status make_dir(std::string_view dos_path) {
    return make_dir(TRY(find_name(dos_path)));
}

status delete_file(std::string_view dos_path) {
    return delete_file(TRY(find_name(dos_path)));
}

status rename_file(std::string_view old_path, std::string_view new_path) {
    auto from = TRY(find_name(old_path));
    auto to = TRY(find_name(new_path));
    return rename_file(from, to);
}

}  // namespace int21
