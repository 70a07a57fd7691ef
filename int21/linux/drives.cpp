#include "drives.h"

#include "drive_map.h"
#include "logical_dir.h"
#include "unique_fd.h"
#include "working_dir.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

struct drive_entry {
    bool present = false;
    shared_fd root;                   // O_PATH
    std::vector<std::string> root_names;  // from the host's root to the drive's folder
    shared_fd dir;                    // O_PATH; empty: at the root
    std::vector<std::string> names;   // from the root to the current directory
    // The directory the last change left, kept for the change back.
    bool has_left = false;
    shared_fd left;
    std::vector<std::string> left_names;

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

// When $PWD names the working directory, the current drive and directory
// come from it, as Wine takes them: a folder reached through a link inside
// a drive stays on that drive. The drives' folders are compared by device
// and inode with each leading part of $PWD.
void start_from_pwd(drive_table& t, int cwd_fd, std::size_t& depth) {
    auto logical = pwd_names(cwd_fd);
    if (!logical) return;
    std::vector<folder_id> roots(DRIVE_COUNT);
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        struct stat st;
        if (d.present && d.root && fstat(d.root.get(), &st) == 0) roots[drive] = {st.st_dev, st.st_ino};
    }
    auto found = deepest_root(*logical, roots);
    if (!found) return;
    t.current = static_cast<int>(found->root);
    depth = found->depth;
    t.working_dir = std::move(*logical);
}

drive_table make_table() {
    drive_table t;
    if (auto folder = drive_map_folder(); !folder.empty()) {
        for (auto& m : read_drive_map(folder)) {
            t.drives[m.drive].present = true;
            t.drives[m.drive].root = shared_fd(std::move(m.root));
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
    std::size_t depth = 0;
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        if (!d.present || !d.root) continue;
        auto root = folder_names(d.root.get());
        if (root) d.root_names = *root;
        if (!root || !starts_with(t.working_dir, *root)) continue;
        if (t.current == NO_DRIVE || root->size() > depth) {
            t.current = drive;
            depth = root->size();
        }
    }
    start_from_pwd(t, here.get(), depth);
    if (t.current == NO_DRIVE) return t;
    auto& d = t.drives[t.current];
    d.names.assign(t.working_dir.begin() + static_cast<std::ptrdiff_t>(depth), t.working_dir.end());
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

status select_drive(int drive) {
    if (drive == NO_DRIVE || !usable(drive)) return host_error{ENODEV};
    table().current = drive;
    return {};
}

result<std::string> current_dir_text(int drive) {
    auto* d = usable(drive);
    if (!d) return host_error{ENODEV};
    return dos_dir_text(d->names);
}

result<drive_start> drive_start_of(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    auto* d = usable(drive);
    if (!d) return host_error{ENODEV};
    return drive_start{drive, d->root.get(), d->dir_fd(), &d->names, &d->root_names, d->root, d->dir_owner()};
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
}

void enter_dir(int drive, unique_fd dir, std::vector<std::string> names) {
    auto* d = usable(drive);
    if (!d) return;
    d->left = std::move(d->dir);
    d->left_names = std::move(d->names);
    d->has_left = true;
    if (!names.empty()) d->dir = shared_fd(std::move(dir));
    d->names = std::move(names);
}

status map_drive(int drive, const std::string& host_folder) {
    if (drive < 0 || drive >= DRIVE_COUNT) return host_error{ENODEV};
    unique_fd root(open(host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return last_error();
    auto& d = table().drives[drive];
    d = drive_entry{};
    d.present = true;
    d.root_names = folder_names(root.get()).value_or(std::vector<std::string>{});
    d.root = shared_fd(std::move(root));
    return {};
}

void reset_drives() { table() = make_table(); }

}  // namespace int21
