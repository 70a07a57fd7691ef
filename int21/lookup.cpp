// DOS paths looked up the same way on every host, over each host's own
// walk of the folders (lookup_host.h).

#include "lookup.h"

#include "lookup_host.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>

namespace int21 {

namespace {
std::string last_refused;
}  // namespace

void lookup_host::refuse_link(std::string typed) { last_refused = std::move(typed); }

const std::string& refused_link() { return last_refused; }

result<found_dir> find_dir(std::string_view dos_path) {
    auto text = parse_dos_path(dos_path);
    auto start = drive_start_of(text.drive);
    if (!start) {
        if (start.error() == LINK_REFUSED) last_refused = refused_drive_link(text.drive);
        return start.failure();
    }
    return find_dir(*start, text);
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
    std::vector<bool> link;
    TRY(lookup_host::list_entries(dir, [&](std::string_view n, bool is_link) {
        if (!same_name(n, name)) return;
        found.emplace_back(n);
        link.push_back(is_link);
    }));
    if (found.empty()) return host_error{ENOENT};
    // An entry that is no link before any link: a link another user planted
    // beside a file or folder of another spelling never wins over it.
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (link[a] != link[b]) return !link[a];
        return name_before(found[a], found[b]);
    });
    std::vector<std::string> sorted;
    sorted.reserve(found.size());
    for (std::size_t i : order) sorted.push_back(std::move(found[i]));
    return sorted;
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
