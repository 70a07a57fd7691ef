/*
 * Finds the folder of drive links from the environment and turns its entries into open
 * descriptors, at most one per drive number. The path goes from drive_map_folder through the
 * caller into read_drive_map, which opens the folder, gathers the names that are drives and opens
 * each in turn. Both leave the reason for a failure in one shared variable, and a later failure
 * replaces an earlier one.
 */
#include "drive_map.h"

#include "ascii_case.h"
#include "dir_stream.h"
#include "links.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace int21 {
namespace {

std::optional<drive_map_fault> fault;

}  // namespace

std::string drive_map_folder() {
    // Returned without a look at it: whether it is a folder shows when read_drive_map opens it.
    if (const char* set = std::getenv("DOSDRIVES"); set && *set) return set;
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::string(home) + "/.config";
    else return {};
    folder += "/dosutils/drives";
    // Nothing of that name is the usual case: no map, and nothing to say.
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return {};
    // lstat saw only the link; stat replaces `st` with its target for the folder test below, and
    // fails when the link leads nowhere.
    if (S_ISLNK(st.st_mode) && stat(folder.c_str(), &st) != 0) {
        fault = drive_map_fault{folder, errno};
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        fault = drive_map_fault{folder, ENOTDIR};
        return {};
    }
    return folder;
}

const drive_map_fault* missing_drive_map() { return fault ? &*fault : nullptr; }

int drive_of_entry(std::string_view name) {
    if (name.size() != 2 || name[1] != ':') return -1;
    return drive_of_letter(name[0]);
}

std::vector<mapped_drive> read_drive_map(const std::string& folder) {
    std::vector<mapped_drive> out;
    auto held = walk_host_path(AT_FDCWD, folder);
    if (!held) {
        fault = drive_map_fault{folder, held.error()};
        return out;
    }
    auto dir = dir_stream::open(held->get());
    if (!dir) {
        fault = drive_map_fault{folder, dir.error()};
        return out;
    }
    std::vector<std::string> names;
    while (dirent* e = dir->next())
        if (drive_of_entry(e->d_name) >= 0) names.emplace_back(e->d_name);
    // Lower case first, so that "d:" is met before "D:".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a > b; });
    for (const auto& name : names) {
        int drive = drive_of_entry(name);
        // The first spelling counts even when it could not be opened: a broken "d:" still hides a
        // good "D:".
        if (std::any_of(out.begin(), out.end(), [drive](const mapped_drive& m) { return m.drive == drive; })) continue;
        bool via_link = false;
        auto root = open_folder_at(dir->fd(), name.c_str(), via_link);
        mapped_drive m{drive, root ? std::move(*root) : unique_fd(), {}};
        if (!root && root.error() == LINK_REFUSED) m.refused = folder + "/" + name;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace int21
