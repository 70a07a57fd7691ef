#include "dos_path.h"

#include "ascii_case.h"

namespace int21 {

dos_path_text parse_dos_path(std::string_view path) {
    dos_path_text out;
    if (has_drive_prefix(path)) {
        int drive = drive_of_letter(path[0]);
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
    for (std::size_t i = path.size(); i > start; --i)
        if (is_separator(path[i - 1])) return i;
    return start;
}

}  // namespace int21
