#include "lookup.h"

#include "lookup_host.h"
#include "open_at.h"

#include "dir_stream.h"
#include "dos_path.h"
#include "drives.h"
#include "links.h"
#include "name_fold.h"
#include "wildcard.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace int21 {
namespace {

bool is_link_at(int dir, const char* name) {
    struct stat st;
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A folder a step of a path reached, and whether through a link.
struct step {
    unique_fd fd;
    bool via_link = false;
};

result<step> open_step(int from, const std::string& name) {
    step s;
    s.fd = TRY(open_folder_at(from, name.c_str(), s.via_link));
    return s;
}

// One step of a path: the name as spelled when that is a folder (or a link
// to one), else the first folder equal to it without regard to case (one
// that is no link before any link), so that a file "sub" never hides a
// folder "SUB", nor a link "Sub" another user planted the folder "sub".
result<step> open_folder_step(int from, std::string& name) {
    auto spelled = open_step(from, name);
    if (spelled || (spelled.error() != ENOENT && spelled.error() != ENOTDIR)) return spelled;
    auto others = folded_names(from, name);
    if (!others) return spelled;
    // When nothing has the exact spelling, the first other spelling's error
    // says why (a file where a folder was named: ENOTDIR).
    host_error error = spelled.failure();
    for (const auto& other : *others) {
        if (other == name) continue;
        auto r = open_step(from, other);
        if (r) {
            name = other;
            return r;
        }
        if (error.code == ENOENT || r.error() == LINK_REFUSED) error = r.failure();
    }
    return error;
}

// The names as spelled from `from`, in one call, when none of them is a
// link: nullopt when the host cannot say so in one call (an older host, a
// link on the way, another spelling), which the walk name by name then
// settles.
std::optional<result<unique_fd>> open_as_spelled(int from, const std::vector<std::string_view>& names) {
    static std::atomic<bool> have_openat2{true};
    if (!have_openat2) return std::nullopt;
    std::string path;
    for (std::string_view n : names) {
        if (!path.empty()) path += '/';
        path += n;
    }
    if (path.size() >= PATH_MAX) return std::nullopt;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, from, path.c_str(), &how, sizeof how);
    if (fd >= 0) return result<unique_fd>(unique_fd(static_cast<int>(fd)));
    int error = errno;
    // ENOSYS: a host before Linux 5.6; EPERM: a container's filter.
    if (error == ENOSYS || error == EPERM) {
        have_openat2 = false;
        return std::nullopt;
    }
    if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == EAGAIN || error == EXDEV) return std::nullopt;
    return result<unique_fd>(host_error{error, "openat2"});
}

// The folder `ups` levels above the drive's current directory: the parent
// of each folder as held, or, for a folder that was reached through a link,
// the folder the way keeps for it. Never above the drive's root.
result<shared_fd> climb(const drive_start& start, std::size_t ups) {
    std::size_t depth = start.dir_names->size();
    if (ups >= depth) return start.root_owner;
    shared_fd here = start.dir_owner;
    for (std::size_t k = depth; k > depth - ups; --k) {
        if (k - 1 == 0) return start.root_owner;
        if (start.way && k - 1 < start.way->size() && (*start.way)[k - 1]) {
            here = (*start.way)[k - 1];
            continue;
        }
        int fd = openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return last_error("openat");
        here = shared_fd(unique_fd(fd));
    }
    return here;
}

}  // namespace

result<found_dir> find_dir(const drive_start& start, const dos_path_text& text) {
    found_dir out;
    out.drive = start.drive;
    canonical_path path = make_canonical(text);

    // Where the names start: the root, or the current directory climbed by
    // the ".." that lead above it.
    shared_fd base;
    if (text.absolute) {
        base = start.root_owner;
    } else {
        std::size_t kept = start.dir_names->size() - std::min(path.ups, start.dir_names->size());
        out.names.assign(start.dir_names->begin(), start.dir_names->begin() + static_cast<std::ptrdiff_t>(kept));
        if (start.way) {
            out.way.assign(start.way->begin(),
                           start.way->begin() + static_cast<std::ptrdiff_t>(std::min(kept, start.way->size())));
        }
        base = TRY(climb(start, path.ups));
    }
    out.way.resize(out.names.size());
    if (path.names.empty()) {
        out.shared = std::move(base);
        out.fd = out.shared.get();
        return out;
    }

    if (auto whole = open_as_spelled(base.get(), path.names)) {
        if (!*whole) return whole->failure();
        out.held = std::move(**whole);
        out.fd = out.held.get();
        for (std::string_view n : path.names) out.names.emplace_back(n);
        out.way.resize(out.names.size());
        return out;
    }
    // Name by name, each found without regard to case where need be, each
    // link on the way followed only as the rule for links says.
    shared_fd here = std::move(base);
    for (std::string_view typed : path.names) {
        std::string name(typed);
        auto next = open_folder_step(here.get(), name);
        if (!next) {
            if (next.error() == LINK_REFUSED) lookup_host::refuse_link(std::string(typed_through(text, typed)));
            return next.failure();
        }
        out.way.push_back(next->via_link ? here : shared_fd());
        out.names.push_back(std::move(name));
        here = shared_fd(std::move(next->fd));
    }
    out.shared = std::move(here);
    out.fd = out.shared.get();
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

status list_entries(int dir_fd, const std::function<void(std::string_view, bool)>& each) {
    auto dir = TRY(dir_stream::open(dir_fd));
    while (dirent* e = dir.next()) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        each(n, e->d_type == DT_LNK || (e->d_type == DT_UNKNOWN && is_link_at(dir_fd, e->d_name)));
    }
    return {};
}

result<opened_file> open_in(int dir, const char* name, int flags) { return open_at_checked(dir, name, flags); }

}  // namespace lookup_host

}  // namespace int21
