#include "drives_host.h"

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

bool starts_with(const std::vector<std::string>& names, const std::vector<std::string>& prefix) {
    return prefix.size() <= names.size() && std::equal(prefix.begin(), prefix.end(), names.begin());
}

// When $PWD names the working directory, the current drive and directory
// come from it, as Wine takes them: a folder reached through a link inside
// a drive stays on that drive. The drives' folders are compared by device
// and inode with each leading part of $PWD.
void start_from_pwd(drive_table& t, std::vector<std::string>& working_dir, int cwd_fd, std::size_t& depth) {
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
    working_dir = std::move(*logical);
}

// The drives from the drive map, C: the host's root unless the map names
// it; the current drive and directory from the working directory.
void start_drives(drive_table& t, std::vector<std::string>& working_dir) {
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
    for (auto& d : t.drives) d.opened = d.present;

    unique_fd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) return;
    working_dir = working_dir_names(here.get());
    std::size_t depth = 0;
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        if (!d.present || !d.root) continue;
        auto root = folder_names(d.root.get());
        if (root) d.root_names = *root;
        if (!root || !starts_with(working_dir, *root)) continue;
        if (t.current == NO_DRIVE || root->size() > depth) {
            t.current = drive;
            depth = root->size();
        }
    }
    start_from_pwd(t, working_dir, here.get(), depth);
    if (t.current == NO_DRIVE) return;
    auto& d = t.drives[t.current];
    d.names.assign(working_dir.begin() + static_cast<std::ptrdiff_t>(depth), working_dir.end());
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
    unique_fd root(open(host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) return last_error("open");
    drive_entry d;
    d.present = d.opened = true;
    d.root_names = folder_names(root.get()).value_or(std::vector<std::string>{});
    d.root = shared_fd(std::move(root));
    return d;
}

}  // namespace drives_host
}  // namespace int21
