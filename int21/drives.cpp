#include "drives.h"

#include "dos_path.h"
#include "wildcard.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

struct drive_entry {
    bool present = false;
    std::string root;                     // host folder of the drive's root
    std::vector<std::string> cwd;         // current directory, host names
};

struct drive_table {
    std::array<drive_entry, DRIVE_COUNT> drives;
    int current = DRIVE_C;
    bool ready = false;
};

drive_table& table() {
    static drive_table t;
    if (!t.ready) {
        t.ready = true;
        t.drives[DRIVE_C].present = true;
        t.drives[DRIVE_C].root.assign(1, '/');
        std::vector<char> buf(PATH_MAX + 1);
        if (getcwd(buf.data(), buf.size()) != nullptr && buf[0] == '/') {
            std::string_view cwd(buf.data());
            for (auto c : parse_dos_path(cwd).components) t.drives[DRIVE_C].cwd.emplace_back(c);
        }
    }
    return t;
}

bool valid_drive(int drive) {
    return drive >= 0 && drive < DRIVE_COUNT && table().drives[drive].present;
}

// The name in `dir` that equals `name` without regard to case; the first in
// byte order when several do.
std::optional<std::string> find_folded(const std::string& dir, std::string_view name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (same_name(n, name) && (!best || n < *best)) best = std::string(n);
    }
    closedir(d);
    return best;
}

bool exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

}  // namespace

int current_drive() { return table().current; }

bool select_drive(int drive) {
    if (!valid_drive(drive)) return false;
    auto& t = table();
    if (drive != t.current) {
        const auto& d = t.drives[drive];
        if (chdir(host_path_of(d.root, d.cwd).c_str()) != 0) return false;
        t.current = drive;
    }
    return true;
}

std::optional<std::string> current_dir_text(int drive) {
    if (drive == NO_DRIVE) drive = current_drive();
    if (!valid_drive(drive)) return std::nullopt;
    return dos_dir_text(table().drives[drive].cwd);
}

std::optional<resolved_path> resolve(std::string_view dos_path, lookup mode) {
    auto& t = table();
    auto text = parse_dos_path(dos_path);
    int drive = text.drive == NO_DRIVE ? t.current : text.drive;
    if (!valid_drive(drive)) return std::nullopt;
    for (auto c : text.components)
        if (c.size() > NAME_MAX) return std::nullopt;
    const auto& d = t.drives[drive];
    resolved_path out{drive, walk_components(d.cwd, text), {}};
    out.host = host_path_of(d.root, out.components);
    if (out.host.size() >= PATH_MAX) return std::nullopt;

    // The exact names are what the user almost always typed: one lookup.
    if (exists(out.host)) return out;

    std::string host = d.root;
    for (std::size_t i = 0; i < out.components.size(); ++i) {
        auto& name = out.components[i];
        std::string exact = host_path_of(host, {name});
        if (!exists(exact)) {
            auto folded = find_folded(host, name);
            if (folded) {
                name = *folded;
            } else if (!(mode == lookup::last_may_be_new && i + 1 == out.components.size())) {
                return std::nullopt;
            }
        }
        host = host_path_of(host, {name});
    }
    out.host = host;
    if (out.host.size() >= PATH_MAX) return std::nullopt;
    return out;
}

bool change_dir(std::string_view dos_path) {
    auto r = resolve(dos_path);
    if (!r) return false;
    auto& t = table();
    if (r->drive == t.current) {
        if (chdir(r->host.c_str()) != 0) return false;
    } else {
        struct stat st;
        if (stat(r->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(r->host.c_str(), X_OK) != 0)
            return false;
    }
    t.drives[r->drive].cwd = std::move(r->components);
    return true;
}

bool map_drive(int drive, std::string host_root) {
    if (drive < 0 || drive >= DRIVE_COUNT || host_root.empty() || host_root[0] != '/') return false;
    auto& d = table().drives[drive];
    d.present = true;
    d.root = std::move(host_root);
    d.cwd.clear();
    return true;
}

void reset_drives() {
    auto& t = table();
    t = drive_table{};
    table();
}

}  // namespace int21
