/*
 * Turns DOS path text into a drive, a root flag and components, and lists of names back into text.
 * parse_dos_path comes first: walk_components then applies its result to a base list, while
 * make_canonical reduces it without one. Splitting a pattern and wording a folder for a message
 * work on the raw string instead, with the same drive prefix test. No state is kept between calls.
 */
#include "dos_path.h"

#include "ascii_case.h"

namespace int21 {

dos_path_text parse_dos_path(std::string_view path) {
    dos_path_text out;
    out.whole = path;
    if (has_drive_prefix(path)) {
        int drive = drive_of_letter(path[0]);
        // Falling back to NO_DRIVE here would quietly select the current drive.
        out.drive = drive >= 0 ? drive : 26;  // 26: a drive no table holds
        path.remove_prefix(2);
    }
    out.absolute = !path.empty() && is_separator(path[0]);
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (end > at) out.components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::vector<std::string> walk_components(const std::vector<std::string>& base, const dos_path_text& path) {
    std::vector<std::string> out;
    if (!path.absolute) out = base;
    for (std::string_view c : path.components) {
        if (c == ".") continue;
        if (c == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.emplace_back(c);
    }
    return out;
}

canonical_path make_canonical(const dos_path_text& path) {
    canonical_path out;
    for (std::string_view c : path.components) {
        if (c == ".") continue;
        if (c != "..") {
            out.names.push_back(c);
        } else if (!out.names.empty()) {
            out.names.pop_back();
        } else if (!path.absolute) {
            // Relative "..\a\..\..\b" climbs once, adds and drops a, climbs again and ends with
            // ups 2 and names {b}.
            ++out.ups;
        }
    }
    return out;
}

std::string_view typed_through(const dos_path_text& path, std::string_view component) {
    // Pointer subtraction, so the component must be a view into path.whole: for "C:\a\b" and its
    // component a, the result is "C:\a".
    return path.whole.substr(0, static_cast<std::size_t>(component.data() + component.size() - path.whole.data()));
}

std::string_view typed_folder(std::string_view dir_part) {
    // The shortest length kept: "C:\" stays whole, while "sub\\" shrinks to "sub".
    std::size_t root = has_drive_prefix(dir_part) ? 3 : 1;
    while (dir_part.size() > root && is_separator(dir_part.back())) dir_part.remove_suffix(1);
    return dir_part;
}

pattern_parts split_pattern(std::string_view pattern) {
    pattern_parts parts;
    std::size_t cut = last_component_start(pattern);
    parts.dir_part = pattern.substr(0, cut);
    parts.name_pattern = pattern.substr(cut);
    while (cut > 0 && has_drive_prefix(parts.name_pattern)) {
        // Repeats for stacked drives: "a\c:d:x" leaves before as {"a\", "c:"}, the folder part
        // "d:" and the name "x".
        parts.before.push_back(parts.dir_part);
        parts.dir_part = parts.name_pattern.substr(0, 2);
        parts.name_pattern.remove_prefix(2);
        cut = 2;
    }
    return parts;
}

std::string dos_folder_path(int drive, const std::vector<std::string>& names) {
    std::string path{static_cast<char>('A' + drive), ':'};
    if (names.empty()) path += '\\';
    for (const auto& name : names) path += "\\" + name;
    return path;
}

std::string shown_folder(std::string_view dir_part, int drive, const std::vector<std::string>& names) {
    std::string_view typed = has_drive_prefix(dir_part) ? dir_part.substr(2) : dir_part;
    // A bare "C:" means that drive's current directory, which the typed text would not show.
    if (typed.empty()) return dos_folder_path(drive, names);
    return std::string(typed_folder(dir_part));
}

std::string joined_names(const std::vector<std::string>& components, char separator) {
    std::string out;
    for (const auto& c : components) {
        if (!out.empty()) out += separator;
        out += c;
    }
    return out;
}

std::size_t last_component_start(std::string_view path) {
    std::size_t start = has_drive_prefix(path) ? 2 : 0;
    // With a trailing separator this returns path.size(), so the last component is empty.
    for (std::size_t i = path.size(); i > start; --i)
        if (is_separator(path[i - 1])) return i;
    return start;
}

}  // namespace int21
