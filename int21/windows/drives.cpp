// The drive table on Windows: the letters the system has (GetLogicalDrives),
// each with its root and current directory held open. The current drive and
// its directory are the process's working directory; every other drive's
// current directory is the one the command shell keeps for it in the
// environment variable "=X:" (its folder when that still is one, else the
// root). From then on the table holds them, as on Linux: no call here
// changes the process's own working directory.

#include "drives_host.h"

#include "host_object.h"

#include <array>

namespace int21 {
namespace {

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
        name = TRY(folder_in(p, name));
        if (p.back() != L'\\') p += L'\\';
        p += wide(name);
    }
    return open_folder_path(p);
}

}  // namespace

namespace drives_host {

drive_table start_table() {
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

// The drive's root and current directory, held from their first use. A
// current directory that is no longer a folder leaves the drive at its root.
bool open_drive(int drive, drive_entry& d) {
    auto root = open_folder_path(drive_root_path(drive));
    if (!root) return false;
    d.root = shared_handle(std::move(*root));
    d.opened = true;
    if (!d.names.empty()) {
        auto dir = open_names(drive, d.names);
        if (dir) d.dir = shared_handle(std::move(*dir));
        else d.names.clear();
    }
    return true;
}

result<drive_entry> mapped_drive(const std::string& host_folder) {
    std::wstring path = wide(host_folder);
    if (!path.starts_with(L"\\\\?\\")) {
        DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
        if (n == 0) return last_win_error("GetFullPathNameW");
        full.resize(n);
        path = L"\\\\?\\" + full;
    }
    if (path.size() > 7 && path.back() == L'\\') path.pop_back();
    drive_entry d;
    d.root = shared_handle(TRY(open_folder_path(path)));
    d.present = d.opened = true;
    return d;
}

}  // namespace drives_host
}  // namespace int21
