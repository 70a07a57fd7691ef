#include "drives.h"

#include "dos_path.h"
#include "wildcard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

struct drive_entry {
    bool present = false;
    std::string root;                     // host folder of the drive's root
    std::vector<std::string> cwd;         // current directory, host names
    // The working directory at start when the host cannot name it (it was
    // deleted, or its path is longer than the host's limit): reached
    // through a descriptor, and shown as the host shows it.
    bool lost = false;
    int lost_fd = -1;
    std::vector<std::string> lost_cwd;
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
        auto& c = t.drives[DRIVE_C];
        std::vector<char> buf(PATH_MAX + 1);
        if (getcwd(buf.data(), buf.size()) != nullptr && buf[0] == '/') {
            for (auto part : parse_dos_path(buf.data()).components) c.cwd.emplace_back(part);
        } else {
            c.lost = true;
            c.lost_fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ssize_t n = readlink("/proc/self/cwd", buf.data(), buf.size() - 1);
            if (n > 0 && static_cast<std::size_t>(n) < buf.size() - 1 && buf[0] == '/') {
                buf[static_cast<std::size_t>(n)] = '\0';
                for (auto part : parse_dos_path(buf.data()).components) c.lost_cwd.emplace_back(part);
            } else {
                c.lost_cwd = {"(unreachable)"};
            }
            c.cwd = c.lost_cwd;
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

unsigned cwd_changes = 0;

bool enter(const drive_entry& d) {
    ++cwd_changes;
    if (d.lost) return fchdir(d.lost_fd) == 0;
    return chdir(host_path_of(d.root, d.cwd).c_str()) == 0;
}

}  // namespace

int current_drive() { return table().current; }

unsigned working_dir_changes() { return cwd_changes; }

std::string current_host_dir() {
    const auto& d = table().drives[table().current];
    return d.lost ? std::string(".") : host_path_of(d.root, d.cwd);
}

bool select_drive(int drive) {
    if (!valid_drive(drive)) return false;
    auto& t = table();
    if (drive != t.current) {
        if (!enter(t.drives[drive])) return false;
        t.current = drive;
    }
    return true;
}

std::optional<std::string> current_dir_text(int drive) {
    if (drive == NO_DRIVE) drive = current_drive();
    if (!valid_drive(drive)) return std::nullopt;
    return dos_dir_text(table().drives[drive].cwd);
}

namespace {

// A DOS path taken as spelled: the drive, the host folder it starts from,
// the names below it, and the host path they make. No host call.
struct spelling {
    int drive;
    bool relative;  // names below the current directory, host path relative to it
    std::string base;
    std::vector<std::string> names;
    std::string host;
};

std::optional<spelling> spell(std::string_view dos_path) {
    auto& t = table();
    auto text = parse_dos_path(dos_path);
    int drive = text.drive == NO_DRIVE ? t.current : text.drive;
    if (!valid_drive(drive)) return std::nullopt;
    for (auto c : text.components)
        if (c.size() > NAME_MAX) return std::nullopt;
    const auto& d = t.drives[drive];

    // A relative path on the current drive is handed to the host relative
    // to the process's working directory, which is that drive's current
    // directory: the host then walks only the names given, not the whole
    // path from the root. ".." stays textual, as DOS has it, so such
    // paths take the long way.
    bool plain = std::none_of(text.components.begin(), text.components.end(),
                              [](std::string_view c) { return c == ".."; });
    spelling s{drive, !text.absolute && (d.lost || (drive == t.current && plain)), {}, {}, {}};
    if (s.relative) {
        // Below a lost directory only its own entries and folders can be named.
        if (d.lost && !plain) return std::nullopt;
        s.base = ".";
        s.names = walk_components({}, text);
    } else {
        s.base = d.root;
        s.names = walk_components(d.cwd, text);
    }
    s.host = host_path_of(s.base, s.names);
    if (s.host.size() >= PATH_MAX) return std::nullopt;
    return s;
}

resolved_path finish(spelling&& s) {
    resolved_path out{s.drive, {}, std::move(s.host)};
    if (s.relative) out.components = table().drives[s.drive].cwd;
    out.components.insert(out.components.end(), s.names.begin(), s.names.end());
    return out;
}

}  // namespace

std::optional<std::string> spelled_host(std::string_view dos_path) {
    // A bare name in the current directory, as every match of a search
    // is opened: the name is the host path.
    if (!dos_path.empty() && dos_path.size() <= NAME_MAX && dos_path != "." && dos_path != ".." &&
        dos_path.find_first_of("\\/:") == std::string_view::npos && !table().drives[table().current].lost)
        return std::string(dos_path);
    auto s = spell(dos_path);
    if (!s) return std::nullopt;
    return std::move(s->host);
}

std::optional<resolved_path> resolve(std::string_view dos_path, lookup mode) {
    auto s = spell(dos_path);
    if (!s) return std::nullopt;
    // The exact names are what the user almost always typed: one lookup.
    if (exists(s->host)) return finish(std::move(*s));

    std::string host = s->base;
    for (std::size_t i = 0; i < s->names.size(); ++i) {
        auto& name = s->names[i];
        if (!exists(host_path_of(host, {name}))) {
            auto folded = find_folded(host, name);
            if (folded) name = *folded;
            else if (!(mode == lookup::last_may_be_new && i + 1 == s->names.size())) return std::nullopt;
        }
        host = host_path_of(host, {name});
    }
    if (host.size() >= PATH_MAX) return std::nullopt;
    s->host = std::move(host);
    return finish(std::move(*s));
}

bool change_dir(std::string_view dos_path) {
    auto& t = table();
    auto text = parse_dos_path(dos_path);
    int drive = text.drive == NO_DRIVE ? t.current : text.drive;
    if (!valid_drive(drive)) return false;
    auto& d = t.drives[drive];
    // The text GET_DIR gave for a lost directory leads back into it.
    if (d.lost_fd >= 0 && text.absolute && walk_components({}, text) == d.lost_cwd) {
        if (drive == t.current) {
            ++cwd_changes;
            if (fchdir(d.lost_fd) != 0) return false;
        }
        d.cwd = d.lost_cwd;
        d.lost = true;
        return true;
    }
    // A lost directory has no path to step from.
    if (d.lost && !text.absolute) return false;

    auto r = resolve(dos_path);
    if (!r) return false;
    if (r->drive == t.current) {
        ++cwd_changes;
        if (chdir(r->host.c_str()) != 0) return false;
    } else {
        struct stat st;
        if (stat(r->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(r->host.c_str(), X_OK) != 0)
            return false;
    }
    d.cwd = std::move(r->components);
    d.lost = false;
    return true;
}

bool map_drive(int drive, std::string host_root) {
    if (drive < 0 || drive >= DRIVE_COUNT || host_root.empty() || host_root[0] != '/') return false;
    auto& d = table().drives[drive];
    d.present = true;
    d.root = std::move(host_root);
    d.cwd.clear();
    d.lost = false;
    return true;
}

void reset_drives() {
    auto& t = table();
    for (auto& d : t.drives)
        if (d.lost_fd >= 0) close(d.lost_fd);
    t = drive_table{};
    table();
}

}  // namespace int21
