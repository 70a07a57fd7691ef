// DOS paths looked up the same way on every host, over each host's own
// walk of the folders (lookup_host.h).

#include "lookup.h"

#include "lookup_host.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>

namespace int21 {

result<found_dir> find_dir(std::string_view dos_path) {
    auto text = parse_dos_path(dos_path);
    auto start = TRY(drive_start_of(text.drive));
    return find_dir(start, text);
}

result<found_name> find_name(std::string_view dos_path) {
    std::size_t cut = last_component_start(dos_path);
    std::string_view last = dos_path.substr(cut);
    if (refused_name(last)) return host_error{ENOENT};
    auto dir = TRY(find_dir(dos_path.substr(0, cut)));
    return found_name{std::move(dir), std::string(last)};
}

result<std::vector<std::string>> folded_names(host_ref dir, std::string_view name) {
    std::vector<std::string> found;
    TRY(lookup_host::list_names(dir, [&](std::string_view n) {
        if (same_name(n, name)) found.emplace_back(n);
    }));
    if (found.empty()) return host_error{ENOENT};
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return name_before(a, b); });
    return found;
}

result<std::string> folded_name(host_ref dir, std::string_view name) {
    auto found = TRY(folded_names(dir, name));
    return std::move(found.front());
}

result<opened_file> open_name(const found_name& where, int flags) {
    host_ref dir = where.dir.fd;
    return by_name<opened_file>(dir, where.name, [&](const char* name) { return lookup_host::open_in(dir, name, flags); });
}

result<opened_file> open_file(std::string_view dos_path, int flags) {
    auto where = TRY(find_name(dos_path));
    return open_name(where, flags);
}

}  // namespace int21
