#include "drives_host.h"

#include "drive_map.h"
#include "links.h"
#include "logical_dir.h"
#include "unique_fd.h"
#include "working_dir.h"

#include <algorithm>
#include <array>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

bool starts_with(const std::vector<std::string>& names, const std::vector<std::string>& prefix) {
    return prefix.size() <= names.size() && std::equal(prefix.begin(), prefix.end(), names.begin());
}

// The current drive and the depth of its root on `names` (from the host's
// root): the drive whose folder is the deepest leading part.
struct drive_on_path {
    int drive = NO_DRIVE;
    std::size_t depth = 0;
};

// When $PWD names the working directory, the current drive and directory
// come from it, as Wine takes them: a folder reached through a link inside
// a drive stays on that drive. The drives' folders are compared by device
// and inode with each leading part of $PWD.
std::optional<drive_on_path> drive_of_pwd(const drive_table& t, const std::vector<std::string>& logical) {
    std::vector<folder_id> roots(DRIVE_COUNT);
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        struct stat st;
        if (d.present && d.root && fstat(d.root.get(), &st) == 0) roots[drive] = {st.st_dev, st.st_ino};
    }
    auto found = deepest_root(logical, roots);
    if (!found) return std::nullopt;
    return drive_on_path{static_cast<int>(found->root), found->depth};
}

// The way from the drive's root along `names` (below it, from $PWD) to the
// working directory `cwd`, each name looked up in turn and a link followed
// only as links.h follows it; for each folder left through a link, that
// folder. nullopt when the names do not lead there so.
std::optional<std::vector<shared_fd>> way_along(int root, const std::vector<std::string>& names, int cwd) {
    std::vector<shared_fd> way;
    shared_fd here(unique_fd(openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (!here) return std::nullopt;
    for (const auto& name : names) {
        bool via_link = false;
        auto next = open_folder_at(here.get(), name.c_str(), via_link);
        if (!next) return std::nullopt;
        way.push_back(via_link ? here : shared_fd());
        here = shared_fd(std::move(*next));
    }
    struct stat a, b;
    if (fstat(here.get(), &a) != 0 || fstat(cwd, &b) != 0 || !same_file(a, b)) return std::nullopt;
    return way;
}

// The drives from the drive map, C: the host's root unless the map names
// it; the current drive and directory from the working directory.
void start_drives(drive_table& t, std::vector<std::string>& working_dir) {
    if (auto folder = drive_map_folder(); !folder.empty()) {
        for (auto& m : read_drive_map(folder)) {
            t.drives[m.drive].present = true;
            t.drives[m.drive].root = shared_fd(std::move(m.root));
            t.drives[m.drive].refused = std::move(m.refused);
        }
    }
    auto& c = t.drives[DRIVE_C];
    if (!c.present) {
        c.present = true;
        c.root = shared_fd(unique_fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    }
    for (auto& d : t.drives) d.opened = d.present;

    unique_fd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) return;
    working_dir = working_dir_names(here.get());
    drive_on_path on;
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        if (!d.present || !d.root) continue;
        auto root = folder_names(d.root.get());
        if (root) d.root_names = *root;
        if (!root || !starts_with(working_dir, *root)) continue;
        if (on.drive == NO_DRIVE || root->size() > on.depth) on = {drive, root->size()};
    }
    // $PWD counts when it names the working directory and every link on its
    // way is one links.h follows; the folders the links leave are held, so
    // that ".." goes back the way the user came, however the names on that
    // way change later.
    std::vector<shared_fd> way;
    if (auto logical = pwd_names(here.get()); logical && *logical != working_dir) {
        if (auto pwd_on = drive_of_pwd(t, *logical)) {
            std::vector<std::string> below(logical->begin() + static_cast<std::ptrdiff_t>(pwd_on->depth), logical->end());
            if (auto w = way_along(t.drives[pwd_on->drive].root.get(), below, here.get())) {
                on = *pwd_on;
                working_dir = std::move(*logical);
                way = std::move(*w);
            }
        }
    } else if (logical) {
        if (auto pwd_on = drive_of_pwd(t, *logical)) on = *pwd_on;
    }
    t.current = on.drive;
    if (t.current == NO_DRIVE) return;
    auto& d = t.drives[t.current];
    d.names.assign(working_dir.begin() + static_cast<std::ptrdiff_t>(on.depth), working_dir.end());
    d.way = std::move(way);
    if (!d.names.empty()) d.dir = shared_fd(std::move(here));
}

}  // namespace

namespace drives_host {

drive_table start_table() {
    drive_table t;
    std::vector<std::string> working_dir;
    start_drives(t, working_dir);
    if (working_dir.empty()) {
        t.working_dir = t.current == NO_DRIVE ? std::string() : std::string("/");
    } else {
        for (const auto& n : working_dir) t.working_dir += "/" + n;
    }
    return t;
}

// Every drive is held from the start: a link to nothing is a drive that
// cannot be selected.
bool open_drive(int, drive_entry&) { return false; }

result<drive_entry> mapped_drive(const std::string& host_folder) {
    auto root = TRY(walk_host_path(AT_FDCWD, host_folder));
    struct stat st;
    if (fstat(root.get(), &st) != 0) return last_error("fstat");
    if (!S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
    drive_entry d;
    d.present = d.opened = true;
    d.root_names = folder_names(root.get()).value_or(std::vector<std::string>{});
    d.root = shared_fd(std::move(root));
    return d;
}

}  // namespace drives_host
}  // namespace int21
