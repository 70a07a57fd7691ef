#include "drives.h"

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

struct drive_entry {
    bool present = false;
    shared_fd root;                   // O_PATH
    std::string refused;              // the map's entry, a link not followed: no root
    std::vector<std::string> root_names;  // from the host's root to the drive's folder
    shared_fd dir;                    // O_PATH; empty: at the root
    std::vector<std::string> names;   // from the root to the current directory
    std::vector<shared_fd> way;       // as drive_start has it
    // The directory the last change left, kept for the change back.
    bool has_left = false;
    shared_fd left;
    std::vector<std::string> left_names;
    std::vector<shared_fd> left_way;

    const shared_fd& dir_owner() const { return dir ? dir : root; }
    int dir_fd() const { return dir_owner().get(); }
};

struct drive_table {
    std::array<drive_entry, DRIVE_COUNT> drives;
    int current = NO_DRIVE;
    std::vector<std::string> working_dir;  // host names, from the host's root
};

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

drive_table make_table() {
    drive_table t;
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

    unique_fd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) return t;
    t.working_dir = working_dir_names(here.get());
    drive_on_path on;
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        if (!d.present || !d.root) continue;
        auto root = folder_names(d.root.get());
        if (root) d.root_names = *root;
        if (!root || !starts_with(t.working_dir, *root)) continue;
        if (on.drive == NO_DRIVE || root->size() > on.depth) on = {drive, root->size()};
    }
    // $PWD counts when it names the working directory and every link on its
    // way is one links.h follows; the folders the links leave are held, so
    // that ".." goes back the way the user came, however the names on that
    // way change later.
    std::vector<shared_fd> way;
    if (auto logical = pwd_names(here.get()); logical && *logical != t.working_dir) {
        if (auto pwd_on = drive_of_pwd(t, *logical)) {
            std::vector<std::string> below(logical->begin() + static_cast<std::ptrdiff_t>(pwd_on->depth), logical->end());
            if (auto w = way_along(t.drives[pwd_on->drive].root.get(), below, here.get())) {
                on = *pwd_on;
                t.working_dir = std::move(*logical);
                way = std::move(*w);
            }
        }
    } else if (logical) {
        if (auto pwd_on = drive_of_pwd(t, *logical)) on = *pwd_on;
    }
    t.current = on.drive;
    if (t.current == NO_DRIVE) return t;
    auto& d = t.drives[t.current];
    d.names.assign(t.working_dir.begin() + static_cast<std::ptrdiff_t>(on.depth), t.working_dir.end());
    d.way = std::move(way);
    if (!d.names.empty()) d.dir = shared_fd(std::move(here));
    return t;
}

drive_table& table() {
    static drive_table t = make_table();
    return t;
}

// NO_DRIVE: the current drive.
drive_entry* usable(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    if (drive < 0 || drive >= DRIVE_COUNT) return nullptr;
    auto& d = table().drives[drive];
    return d.present && d.root ? &d : nullptr;
}

}  // namespace

status drives_ready() {
    if (table().current == NO_DRIVE) return host_error{ENOENT};
    return {};
}

std::string working_dir_host_path() {
    const auto& names = table().working_dir;
    if (names.empty()) return table().current == NO_DRIVE ? std::string() : std::string("/");
    std::string path;
    for (const auto& n : names) path += "/" + n;
    return path;
}

int current_drive() { return table().current; }

// Why `drive` cannot be used.
static host_error unusable(int drive) {
    if (drive >= 0 && drive < DRIVE_COUNT && !table().drives[drive].refused.empty()) return {LINK_REFUSED};
    return {ENODEV};
}

status select_drive(int drive) {
    if (drive == NO_DRIVE || !usable(drive)) return unusable(drive);
    table().current = drive;
    return {};
}

std::string refused_drive_link(int drive) {
    if (drive < 0 || drive >= DRIVE_COUNT) return {};
    return table().drives[drive].refused;
}

result<std::string> current_dir_text(int drive) {
    auto* d = usable(drive);
    if (!d) return host_error{ENODEV};
    return dos_dir_text(d->names);
}

result<drive_start> drive_start_of(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    auto* d = usable(drive);
    if (!d) return unusable(drive);
    return drive_start{drive, d->root.get(), d->dir_fd(), &d->names, &d->root_names, d->root, d->dir_owner(), &d->way};
}

const std::vector<std::string>* left_dir_names(int drive) {
    auto* d = usable(drive);
    return d && d->has_left ? &d->left_names : nullptr;
}

void return_to_left_dir(int drive) {
    auto* d = usable(drive);
    if (!d || !d->has_left) return;
    std::swap(d->dir, d->left);
    std::swap(d->names, d->left_names);
    std::swap(d->way, d->left_way);
}

void enter_dir(int drive, unique_fd dir, std::vector<std::string> names, std::vector<shared_fd> way) {
    auto* d = usable(drive);
    if (!d) return;
    d->left = std::move(d->dir);
    d->left_names = std::move(d->names);
    d->left_way = std::move(d->way);
    d->has_left = true;
    if (!names.empty()) d->dir = shared_fd(std::move(dir));
    d->names = std::move(names);
    d->way = std::move(way);
}

status map_drive(int drive, const std::string& host_folder) {
    if (drive < 0 || drive >= DRIVE_COUNT) return host_error{ENODEV};
    auto held = walk_host_path(AT_FDCWD, host_folder);
    if (!held) return host_error{held.error()};
    struct stat st;
    if (fstat(held->get(), &st) != 0) return last_error();
    if (!S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
    unique_fd root = std::move(*held);
    auto& d = table().drives[drive];
    d = drive_entry{};
    d.present = true;
    d.root_names = folder_names(root.get()).value_or(std::vector<std::string>{});
    d.root = shared_fd(std::move(root));
    return {};
}

void reset_drives() { table() = make_table(); }

}  // namespace int21
