// The drive services over the table each host sets up (drives_host.h).

#include "drives_host.h"

#include "dos_path.h"

#include <utility>

namespace int21 {
namespace {

drive_table& table() {
    // Built on the first call; reset_drives later assigns into this same object, so references to
    // it stay valid.
    static drive_table t = drives_host::start_table();
    return t;
}

// The drive, held; NO_DRIVE for the current one. Null when the letter
// names no drive, or one whose folder cannot be held.
drive_entry* usable(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    if (drive < 0 || drive >= DRIVE_COUNT) return nullptr;
    auto& d = table().drives[drive];
    if (!d.present) return nullptr;
    if (!d.opened && !drives_host::open_drive(drive, d)) return nullptr;
    return d.root ? &d : nullptr;
}

// Why `drive` cannot be used.
host_error unusable(int drive) {
    // The range test comes first because NO_DRIVE and 26 can arrive here and would index outside
    // the array.
    if (drive >= 0 && drive < DRIVE_COUNT && !table().drives[drive].refused.empty()) return {LINK_REFUSED};
    return {ENODEV};
}

}  // namespace

status drives_ready() {
    if (table().current == NO_DRIVE || !usable(NO_DRIVE)) return host_error{ENOENT};
    return {};
}

std::string working_dir_host_path() { return table().working_dir; }

int current_drive() { return table().current; }

status select_drive(int drive) {
    // NO_DRIVE is turned away before usable, which would take it for the current drive and
    // succeed.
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
    // Resolved here as well as in usable, so the result carries a real drive number that callers
    // can pass to enter_dir.
    if (drive == NO_DRIVE) drive = table().current;
    auto* d = usable(drive);
    if (!d) return unusable(drive);
    // The names and way pointers lead into the table entry, so a later directory change alters
    // what they show; only the two shared handles keep their folders open.
    return drive_start{drive,   d->root.get(), d->dir_owner().get(), &d->names, &d->root_names, d->root, d->dir_owner(),
                       &d->way};
}

const std::vector<std::string>* left_dir_names(int drive) {
    auto* d = usable(drive);
    return d && d->has_left ? &d->left_names : nullptr;
}

void return_to_left_dir(int drive) {
    auto* d = usable(drive);
    if (!d || !d->has_left) return;
    // Directory, names and way describe one folder and must be swapped together. has_left stays
    // true, so a second call goes back again.
    std::swap(d->dir, d->left);
    std::swap(d->names, d->left_names);
    std::swap(d->way, d->left_way);
}

void enter_dir(int drive, host_handle dir, std::vector<std::string> names, std::vector<shared_handle> way) {
    auto* d = usable(drive);
    if (!d) return;
    // The old state moves to the left fields before the new one overwrites it; the folder left
    // earlier is let go.
    d->left = std::move(d->dir);
    d->left_names = std::move(d->names);
    d->left_way = std::move(d->way);
    d->has_left = true;
    // An empty handle stands for the root, where dir_owner falls back to root. This test must run
    // before names is moved from below.
    d->dir = names.empty() ? shared_handle() : shared_handle(std::move(dir));
    d->names = std::move(names);
    d->way = std::move(way);
}

status map_drive(int drive, const std::string& host_folder) {
    if (drive < 0 || drive >= DRIVE_COUNT) return host_error{ENODEV};
    // TRY returns before the assignment on failure, so the old entry survives; on success the
    // whole entry is replaced, including the directory last left.
    table().drives[drive] = TRY(drives_host::mapped_drive(host_folder));
    return {};
}

void reset_drives() { table() = drives_host::start_table(); }

}  // namespace int21
