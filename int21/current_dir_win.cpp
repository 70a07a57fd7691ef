// INT 21h 3Bh on Windows: the folder a DOS path names, resolved against
// the drive table, which then holds it open as the drive's current
// directory.

#include "current_dir.h"

#include "dos_path.h"
#include "drives.h"
#include "host_object_win.h"
#include "lookup.h"

namespace int21 {

status change_dir(std::string_view dos_path) {
    auto text = parse_dos_path(dos_path);
    auto start = drive_start_of(text.drive);
    if (!start) return host_error{ENODEV};
    const auto& names_now = *start->dir_names;
    const auto* left = left_dir_names(start->drive);

    // The text INT 21h 47h gave for a directory names that very directory.
    auto shown = [](const std::vector<std::string>& names) { return "\\" + dos_dir_text(names); };
    if (dos_path == shown(names_now)) return {};
    if (left && dos_path == shown(*left)) {
        return_to_left_dir(start->drive);
        return {};
    }
    auto target = walk_components(names_now, text);
    if (target == names_now) return {};
    if (left && target == *left) {
        return_to_left_dir(start->drive);
        return {};
    }

    auto found = find_dir(*start, text);
    if (!found) return host_error{found.error()};
    // Held by a handle of its own: the one the resolver gave, or a new one
    // on the drive's folder.
    host_handle entered = std::move(found->held);
    if (!entered) {
        auto again = open_folder_path(found->fd->path);
        if (!again) return host_error{again.error()};
        entered = std::move(*again);
    }
    std::vector<std::string> names = found->from_root ? std::vector<std::string>{} : names_now;
    names.insert(names.end(), found->names.begin(), found->names.end());
    enter_dir(start->drive, std::move(entered), std::move(names));
    return {};
}

}  // namespace int21
