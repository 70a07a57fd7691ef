// DOS paths to what the Windows host holds: each folder of a path is found
// in the one before it as the system spells it (the file systems find
// names without regard to case), refused when DOS would have refused its
// name, and the folder named is held open.

#include "lookup.h"

#include "dos_path.h"
#include "drives.h"
#include "host_object_win.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>

namespace int21 {

// Links are the system's to follow here: none is refused.
const std::string& refused_link() {
    static const std::string none;
    return none;
}

result<found_dir> find_dir(std::string_view dos_path) {
    auto text = parse_dos_path(dos_path);
    auto start = drive_start_of(text.drive);
    if (!start) return host_error{start.error()};
    return find_dir(*start, text);
}

result<found_dir> find_dir(const drive_start& start, const dos_path_text& text) {
    found_dir out;
    out.drive = start.drive;
    const std::vector<std::string> none;
    const auto& base = text.absolute ? none : *start.dir_names;
    std::vector<std::string> names = walk_components(base, text);
    // From the current directory when the path stays below it, else from
    // the root.
    bool below = !text.absolute && names.size() >= base.size() && std::equal(base.begin(), base.end(), names.begin());
    host_ref from = below ? start.dir_fd : start.root_fd;
    std::size_t first = below ? base.size() : 0;
    out.fd = from;
    std::wstring path = from->path;
    for (std::size_t i = first; i < names.size(); ++i) {
        bool folder = false;
        auto real = spelled_in(path, names[i], folder);
        if (!real) return host_error{real.error()};
        if (!folder) return host_error{ENOTDIR};
        names[i] = std::move(*real);
        if (path.back() != L'\\') path += L'\\';
        path += wide(names[i]);
    }
    if (first < names.size()) {
        auto held = open_folder_path(path);
        if (!held) return host_error{held.error()};
        out.held = std::move(*held);
        out.fd = out.held.get();
    }
    out.names = std::move(names);
    return out;
}

result<found_name> find_name(std::string_view dos_path) {
    std::size_t cut = last_component_start(dos_path);
    std::string_view last = dos_path.substr(cut);
    // A name typed for a file that DOS would have refused names none.
    if (refused_name(last)) return host_error{ENOENT};
    auto dir = find_dir(dos_path.substr(0, cut));
    if (!dir) return host_error{dir.error()};
    return found_name{std::move(*dir), std::string(last)};
}

result<std::vector<std::string>> folded_names(host_ref dir, std::string_view name) {
    std::vector<std::string> found;
    status listed = list_folder(*dir, [&](const WIN32_FIND_DATAW&, const std::string& n) {
        if (same_name(n, name)) found.push_back(n);
        return true;
    });
    if (!listed) return host_error{listed.error()};
    if (found.empty()) return host_error{ENOENT};
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return name_before(a, b); });
    return found;
}

result<std::string> folded_name(host_ref dir, std::string_view name) {
    auto found = folded_names(dir, name);
    if (!found) return host_error{found.error()};
    return std::move(found->front());
}

// The handle the resolver gave, or a new one on the drive's folder.
result<host_handle> hold_dir(found_dir& dir) {
    if (dir.held) return std::move(dir.held);
    return open_folder_path(dir.fd->path);
}

result<opened_file> open_name(const found_name& where, int flags) {
    host_ref dir = where.dir.fd;
    return by_name<opened_file>(dir, where.name, [&](const char* name) { return open_in(*dir, name, flags); });
}

result<opened_file> open_file(std::string_view dos_path, int flags) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return open_name(*where, flags);
}

}  // namespace int21
