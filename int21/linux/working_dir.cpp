/*
 * Turns a folder held by descriptor into the list of host names leading to it from the root. The
 * kernel's own path text is asked for first and cut at its slashes; when that text is unusable,
 * the code climbs through ".." and searches each parent for the entry that is the folder just
 * left. Nothing is kept between calls, and the root itself gives an empty list.
 */
#include "working_dir.h"

#include "dir_stream.h"
#include "opened_file.h"

#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace int21 {
namespace {

// The name under which `parent` holds the folder `child`. A mount point's
// entry carries the inode below the mount, so entries are stat'ed when no
// inode number matches.
std::optional<std::string> name_in(int parent, const struct stat& child) {
    auto dir = dir_stream::open(parent);
    if (!dir) return std::nullopt;
    int d = dir->fd();
    std::optional<std::string> found;
    std::vector<std::string> others;
    while (dirent* e = dir->next()) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        // DT_UNKNOWN stays in because some file systems do not report entry types; the stat below
        // then decides.
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        // An inode number is unique only within one file system, so a match is confirmed by stat;
        // one that fails joins the others.
        if (e->d_ino == child.st_ino) {
            struct stat st;
            if (fstatat(d, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, child)) {
                found = std::string(n);
                break;
            }
        }
        others.emplace_back(n);
    }
    if (!found) {
        for (const auto& n : others) {
            struct stat st;
            if (fstatat(d, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, child)) {
                found = n;
                break;
            }
        }
    }
    return found;
}

}  // namespace

std::vector<std::string> split_host_path(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        std::size_t end = path.find('/');
        // With no slash left, `end` is npos and substr takes the whole rest: "/a//b" gives "a",
        // "", "b", and the empty part is dropped.
        std::string_view part = path.substr(0, end);
        if (!part.empty()) names.emplace_back(part);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return names;
}

std::optional<std::vector<std::string>> walk_up_names(int dir_fd) {
    std::vector<std::string> names;
    // A descriptor of its own, so that moving up the tree never closes the caller's `dir_fd`.
    unique_fd here(openat(dir_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!here || fstat(here.get(), &st) != 0) return std::nullopt;
    for (;;) {
        unique_fd parent(openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat pst;
        if (!parent || fstat(parent.get(), &pst) != 0) return std::nullopt;
        if (same_file(pst, st)) break;  // the root is its own parent
        auto name = name_in(parent.get(), st);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
        here = std::move(parent);
        st = pst;
    }
    // Names were gathered deepest first.
    std::reverse(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> folder_names(int dir_fd) {
    char link[32], buf[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    // readlink cuts a long path without an error and adds no terminator, so a result that fills
    // the buffer counts as cut.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf - 1 && buf[0] == '/') {
        buf[n] = '\0';
        return split_host_path(buf);
    }
    return walk_up_names(dir_fd);
}

std::vector<std::string> working_dir_names(int cwd_fd) {
    char buf[PATH_MAX + 1];
    if (getcwd(buf, sizeof buf) != nullptr) {
        // A text without a leading slash is no path from the root, and falls through to the link
        // below.
        if (buf[0] == '/') return split_host_path(buf);
    } else if (errno == ENAMETOOLONG || errno == ERANGE) {
        if (auto names = walk_up_names(cwd_fd)) return *names;
    }
    ssize_t n = readlink("/proc/self/cwd", buf, sizeof buf - 1);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf - 1 && buf[0] == '/') {
        buf[n] = '\0';
        return split_host_path(buf);
    }
    return {"(unreachable)"};
}

}  // namespace int21
