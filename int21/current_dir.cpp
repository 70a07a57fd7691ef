#include "current_dir.h"

#include "dos_path.h"
#include "drives.h"
#include "lookup.h"

namespace int21 {

status change_dir(std::string_view dos_path) {
    auto text = parse_dos_path(dos_path);
    auto start = drive_start_of(text.drive);
    if (!start) return host_error{start.error()};
    const auto& names_now = *start->dir_names;
    const auto* left = left_dir_names(start->drive);

    // The text INT 21h 47h gave for a directory names that very directory:
    // its host names may hold backslashes or "..", which are no steps here.
    auto shown = [](const std::vector<std::string>& names) {
        std::string text(1, '\\');
        text += dos_dir_text(names);
        return text;
    };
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

    auto found = TRY(find_dir(*start, text));
    auto entered = TRY(hold_dir(found));
    enter_dir(start->drive, std::move(entered), std::move(found.names), std::move(found.way));
    return {};
}

}  // namespace int21
