// The walk of a tree, the same on every host: a stack of levels, each
// holding its folder and, once the program has worked on that folder's
// files, the names of its subfolders in the search's order.

#include "folder_walk.h"

#include "folder_walk_host.h"
#include "search_host.h"

#include "dos_path.h"
#include "drives.h"
#include "lookup.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>
#include <new>

namespace int21 {
namespace {

struct level {
    shared_handle folder;
    file_facts facts {};
    std::vector<std::string> subfolders;
    std::size_t next = 0;
    bool listed = false;
    std::size_t below_size = 0;  // the length of `below` at this level
};

struct walk_state {
    attr_word mask = 0;
    int drive = 0;
    std::vector<std::string> names;  // the host names from the drive's root to the folder in hand
    std::vector<level> levels;
    std::string below;
    search_failure failure;
};

walk_state walk;

void set_below(std::size_t size, const std::string& name) {
    walk.below.resize(size);
    if (!walk.below.empty()) walk.below += '\\';
    walk.below += name;
}

// The subfolders of the top level, read once, in the search's order. A
// folder whose names cannot be read has none to walk: its own search has
// said why.
void list_top() {
    level& top = walk.levels.back();
    top.listed = true;
    if (!walk_host::list_subfolders(top.folder.get(), walk.mask, top.subfolders)) top.subfolders.clear();
    std::sort(top.subfolders.begin(), top.subfolders.end(),
              [](const std::string& a, const std::string& b) { return name_before(a, b); });
}

bool is_ancestor(const file_facts& facts) {
    return std::any_of(walk.levels.begin(), walk.levels.end(), [&](const level& l) { return same_file(l.facts, facts); });
}

}  // namespace

status walk_first(std::string_view dir_part, attr_word mask) {
    walk = walk_state{};
    walk.mask = mask;
    // As find_first: wildcards name no folder.
    if (has_wildcards(dir_part)) return host_error{ENOENT};
    auto found = TRY(find_dir(dir_part));
    walk.drive = found.drive;
    walk.names = found.names;
    level first;
    first.folder = found.held ? shared_handle(std::move(found.held)) : found.shared;
    if (auto facts = walk_host::folder_facts(first.folder.get())) first.facts = *facts;
    walk.levels.push_back(std::move(first));
    return {};
}

walk_step walk_next() {
    walk.failure = {};
    while (!walk.levels.empty()) {
        level& top = walk.levels.back();
        if (!top.listed) list_top();
        if (top.next == top.subfolders.size()) {
            // This folder and all below it are done: back to its parent.
            walk.levels.pop_back();
            if (!walk.levels.empty()) walk.names.pop_back();
            continue;
        }
        std::string name = std::move(top.subfolders[top.next++]);
        // `below` named the top level's folder; the new one is one deeper.
        set_below(top.below_size, name);
        file_facts facts {};
        auto opened = walk_host::open_subfolder(top.folder.get(), name, facts);
        if (!opened) {
            int error = opened.error();
            // Gone, or no folder any more (a link put in its place): as a
            // search would, it is passed over.
            if (error == ENOENT || error == ENOTDIR || error == ELOOP) continue;
            auto names = walk.names;
            names.push_back(name);
            walk.failure = {error, dos_folder_path(walk.drive, names)};
            return walk_step::unreadable;
        }
        if (is_ancestor(facts)) {
            auto names = walk.names;
            names.push_back(name);
            walk.failure = {ELOOP, dos_folder_path(walk.drive, names)};
            return walk_step::unreadable;
        }
        level sub;
        sub.folder = shared_handle(std::move(*opened));
        sub.facts = facts;
        sub.below_size = walk.below.size();
        walk.names.push_back(std::move(name));
        walk.levels.push_back(std::move(sub));
        return walk_step::folder;
    }
    walk.below.clear();
    return walk_step::end;
}

const std::string& walk_below() { return walk.below; }

search_failure walk_failure() { return walk.failure; }

status find_first_walked(std::string_view name_pattern, attr_word mask, bool read_heads) {
    if (walk.levels.empty()) return host_error{ENOENT};
    found_dir folder;
    folder.drive = walk.drive;
    folder.names = walk.names;
    folder.shared = walk.levels.back().folder;
    folder.fd = folder.shared.get();
    return find_first_in(std::move(folder), name_pattern, mask, read_heads);
}

}  // namespace int21
