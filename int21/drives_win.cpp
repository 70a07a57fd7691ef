// The drive table on Windows: the letters the system has (GetLogicalDrives),
// each with its root and current directory held open. The current drive and
// its directory are the process's working directory; every other drive's
// current directory is the one the command shell keeps for it in the
// environment variable "=X:" (its folder when that still is one, else the
// root). From then on the table holds them, as on Linux: no call here
// changes the process's own working directory.

#include "drives.h"

#include "host_object_win.h"

#include <array>

namespace int21 {
namespace {

struct drive_entry {
    bool present = false;
    bool opened = false;  // root and directory held (opened at the first use)
    host_handle root;
    host_handle dir;  // empty: at the root
    std::vector<std::string> names;
    bool has_left = false;
    host_handle left;
    std::vector<std::string> left_names;

    host_ref dir_ref() const { return dir ? dir.get() : root.get(); }
};

struct drive_table {
    std::array<drive_entry, DRIVE_COUNT> drives;
    int current = NO_DRIVE;
    std::string working_dir;  // as the system names it
};

const std::vector<std::string> no_names;

// "X:\A\B" as the drive and the names under its root; NO_DRIVE for a path
// on no drive letter (a UNC path).
int split_drive_path(std::wstring_view path, std::vector<std::string>& names) {
    if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
    if (path.size() < 2 || path[1] != L':') return NO_DRIVE;
    wchar_t letter = path[0] & ~0x20;
    if (letter < L'A' || letter > L'Z') return NO_DRIVE;
    names.clear();
    std::size_t at = 2;
    while (at < path.size()) {
        std::size_t end = path.find(L'\\', at);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > at) names.push_back(narrow(path.substr(at, end - at)));
        at = end + 1;
    }
    return letter - L'A';
}

// The folder `names` lead to from the drive's root, held open; the names
// become the system's spelling. Fails when a step is no folder.
result<host_handle> open_names(int drive, std::vector<std::string>& names) {
    std::wstring p = drive_root_path(drive);
    for (auto& name : names) {
        bool folder = false;
        auto real = spelled_in(p, name, folder);
        if (!real) return host_error{real.error()};
        if (!folder) return host_error{ENOTDIR};
        name = std::move(*real);
        if (p.back() != L'\\') p += L'\\';
        p += wide(name);
    }
    return open_folder_path(p);
}

drive_table make_table() {
    drive_table t;
    DWORD letters = GetLogicalDrives();
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        auto& d = t.drives[drive];
        d.present = (letters >> drive) & 1;
        if (!d.present) continue;
        wchar_t var[] = L"=A:";
        var[1] = static_cast<wchar_t>(L'A' + drive);
        wchar_t value[MAX_PATH + 1];
        DWORD n = GetEnvironmentVariableW(var, value, MAX_PATH + 1);
        std::vector<std::string> names;
        if (n > 0 && n <= MAX_PATH && split_drive_path({value, n}, names) == drive) d.names = std::move(names);
    }
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring here(n, L'\0');
    n = GetCurrentDirectoryW(n, here.data());
    here.resize(n);
    t.working_dir = narrow(here);
    std::vector<std::string> names;
    int drive = split_drive_path(here, names);
    if (drive != NO_DRIVE && t.drives[drive].present) {
        t.current = drive;
        t.drives[drive].names = std::move(names);
    }
    return t;
}

drive_table& table() {
    static drive_table t = make_table();
    return t;
}

// The drive's root and current directory, held from their first use. A
// current directory that is no longer a folder leaves the drive at its root.
drive_entry* usable(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    if (drive < 0 || drive >= DRIVE_COUNT) return nullptr;
    auto& d = table().drives[drive];
    if (!d.present) return nullptr;
    if (!d.opened) {
        auto root = open_folder_path(drive_root_path(drive));
        if (!root) return nullptr;
        d.root = std::move(*root);
        d.opened = true;
        if (!d.names.empty()) {
            auto dir = open_names(drive, d.names);
            if (dir) d.dir = std::move(*dir);
            else d.names.clear();
        }
    }
    return d.root ? &d : nullptr;
}

}  // namespace

status drives_ready() {
    if (table().current == NO_DRIVE || !usable(NO_DRIVE)) return host_error{ENOENT};
    return {};
}

std::string working_dir_host_path() { return table().working_dir; }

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

std::string refused_drive_link(int) { return {}; }

void enter_dir(int drive, host_handle dir, std::vector<std::string> names, std::vector<shared_handle>) {
    auto* d = usable(drive);
    if (!d) return;
    d->left = std::move(d->dir);
    d->left_names = std::move(d->names);
    d->has_left = true;
    if (!names.empty()) d->dir = std::move(dir);
    d->names = std::move(names);
}

result<drive_start> drive_start_of(int drive) {
    if (drive == NO_DRIVE) drive = table().current;
    auto* d = usable(drive);
    if (!d) return host_error{ENODEV};
    return drive_start{drive, d->root.get(), d->dir_ref(), &d->names, &no_names, {}, {}, nullptr};
}

status map_drive(int drive, const std::string& host_folder) {
    if (drive < 0 || drive >= DRIVE_COUNT) return host_error{ENODEV};
    std::wstring path = wide(host_folder);
    if (!path.starts_with(L"\\\\?\\")) {
        DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
        if (n == 0) return last_win_error();
        full.resize(n);
        path = L"\\\\?\\" + full;
    }
    if (path.size() > 7 && path.back() == L'\\') path.pop_back();
    auto root = open_folder_path(path);
    if (!root) return host_error{root.error()};
    auto& d = table().drives[drive];
    d = drive_entry{};
    d.present = d.opened = true;
    d.root = std::move(*root);
    return {};
}

void reset_drives() { table() = make_table(); }

}  // namespace int21
