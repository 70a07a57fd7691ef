#include "lookup.h"

#include "lookup_host.h"
#include "open_at.h"

#include "dir_stream.h"
#include "dos_path.h"
#include "drives.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

result<unique_fd> open_folder(int at, const char* name) {
    int fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error("openat");
    return unique_fd(fd);
}

// The folder reached from `root` through `names`, each a host name.
result<unique_fd> open_names(int root, const std::vector<std::string>& names) {
    auto here = open_folder(root, ".");
    for (const auto& name : names) {
        if (!here) break;
        here = open_folder(here->get(), name.c_str());
    }
    return here;
}

// A path with ".." is walked a step at a time from where it starts: ".."
// goes back to the folder the walk came from, or, above the start, to the
// folder the drive's names lead to from its root, one name fewer, and never
// above the drive's root. Each name is one host name, whatever it holds: a
// folder named a\..\x is that folder, and ".." leaves it for the folder
// that holds it on the way the drive came.
result<found_dir> walk_back(const drive_start& start, const dos_path_text& text, found_dir out) {
    struct entered {
        unique_fd fd;
        bool down;  // entered by name from the folder before it
    };
    std::vector<std::string> names = text.absolute ? std::vector<std::string>{} : *start.dir_names;
    int at = text.absolute ? start.root_fd : start.dir_fd;
    std::vector<entered> trail;
    auto here = [&] { return trail.empty() ? at : trail.back().fd.get(); };
    for (std::string_view c : text.components) {
        if (c == ".") continue;
        if (c == "..") {
            if (names.empty()) continue;
            names.pop_back();
            if (!trail.empty() && trail.back().down) {
                trail.pop_back();
                continue;
            }
            // Above where the walk started: the folder the drive's own names
            // lead to from its root, each opened as the one name it is. The
            // host's ".." would lead elsewhere for a folder reached through a
            // link (a working directory taken from $PWD).
            auto up = TRY(open_names(start.root_fd, names));
            if (!trail.empty()) trail.pop_back();
            trail.push_back({std::move(up), false});
            continue;
        }
        std::string name(c);
        int from = here();
        auto next = TRY(by_name<unique_fd>(from, name, [&](const char* n) -> result<unique_fd> {
            auto r = open_folder(from, n);
            if (r) name = n;
            return r;
        }));
        names.push_back(std::move(name));
        trail.push_back({std::move(next), true});
    }
    out.from_root = true;
    if (names.empty()) {
        out.fd = start.root_fd;
        out.shared = start.root_owner;
    } else if (!trail.empty()) {
        out.held = std::move(trail.back().fd);
        out.fd = out.held.get();
    } else {
        out.fd = at;
        out.shared = text.absolute ? start.root_owner : start.dir_owner;
    }
    out.names = std::move(names);
    return out;
}

}  // namespace

namespace {

// One step of a path: the name as spelled when that is a folder, else the
// first folder equal to it without regard to case, so that a file "sub"
// never hides a folder "SUB".
result<unique_fd> open_folder_step(int from, std::string& name) {
    auto spelled = open_folder(from, name.c_str());
    if (spelled || (spelled.error() != ENOENT && spelled.error() != ENOTDIR)) return spelled;
    auto others = folded_names(from, name);
    if (!others) return spelled;
    // When nothing has the exact spelling, the first other spelling's error
    // says why (a file where a folder was named: ENOTDIR).
    int error = spelled.error();
    for (const auto& other : *others) {
        if (other == name) continue;
        auto r = open_folder(from, other.c_str());
        if (r) {
            name = other;
            return r;
        }
        if (error == ENOENT) error = r.error();
    }
    return host_error{error, "openat"};
}

}  // namespace

result<found_dir> find_dir(const drive_start& start_at, const dos_path_text& text) {
    const drive_start* start = &start_at;
    found_dir out;
    out.drive = start->drive;
    bool back = std::any_of(text.components.begin(), text.components.end(),
                            [](std::string_view c) { return c == ".."; });
    if (back) return walk_back(*start, text, std::move(out));
    out.from_root = text.absolute;
    std::vector<std::string> names = walk_components({}, text);
    int at = out.from_root ? start->root_fd : start->dir_fd;
    out.fd = at;
    if (names.empty()) {
        out.shared = out.from_root ? start->root_owner : start->dir_owner;
        return out;
    }

    // The names as spelled, in one call, when the host takes a path that long.
    std::string path = joined_names(names, '/');
    if (path.size() < PATH_MAX) {
        auto whole = open_folder(at, path.c_str());
        if (whole) {
            out.held = std::move(*whole);
            out.fd = out.held.get();
            out.names = std::move(names);
            return out;
        }
        if (whole.error() != ENOENT && whole.error() != ENOTDIR) return whole.failure();
    }
    // Name by name, each found without regard to case where need be.
    unique_fd here;
    for (auto& name : names) {
        int from = here ? here.get() : at;
        here = TRY(open_folder_step(from, name));
    }
    out.held = std::move(here);
    out.fd = out.held.get();
    out.names = std::move(names);
    return out;
}

result<host_handle> hold_dir(found_dir& dir) {
    // Its own "." is looked up in it: a folder the user may not enter fails
    // here, as a change into it does on the host.
    unique_fd held(openat(dir.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held) return last_error("openat");
    return held;
}

namespace lookup_host {

status list_names(int dir_fd, const std::function<void(std::string_view)>& each) {
    auto dir = TRY(dir_stream::open(dir_fd));
    while (dirent* e = dir.next()) {
        std::string_view n(e->d_name);
        if (n != "." && n != "..") each(n);
    }
    return {};
}

result<opened_file> open_in(int dir, const char* name, int flags) { return open_at(dir, name, flags); }

}  // namespace lookup_host

}  // namespace int21
