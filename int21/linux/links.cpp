/*
 * Follows symbolic links a name at a time instead of leaving it to the kernel, so that each link's
 * owner is checked before its text is used. walk and follow_held call each other over O_PATH
 * descriptors, and walk_host_path and follow_link start them. open_link_target works on the path
 * as text instead: it replaces links by what they say until none is left, then opens the result,
 * and falls back on the descriptors where openat2 cannot be used. Both ways count the links down
 * from LINKS_MAX, so a loop of links ends.
 */
#include "links.h"

#include "host_file.h"

#include <climits>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace int21 {
namespace {

// O_PATH needs no right to read the file and does not set off a FIFO or device; with O_NOFOLLOW it
// holds a link itself.
result<unique_fd> open_path_fd(int at, const char* name, int flags) {
    int fd = openat(at, name, flags | O_PATH | O_CLOEXEC);
    if (fd < 0) return last_error("openat");
    return unique_fd(fd);
}

result<std::string> link_text(int link_fd) {
    std::string text(PATH_MAX, '\0');
    // The empty name reads the link that is held, so a change of its name in the folder does not
    // matter.
    ssize_t n = readlinkat(link_fd, "", text.data(), text.size());
    if (n < 0) return last_error("readlinkat");
    // readlinkat cuts a long text without an error, so a full buffer is taken as a text that did
    // not fit.
    if (static_cast<std::size_t>(n) == text.size()) return host_error{ENAMETOOLONG};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

result<unique_fd> walk(int at, std::string_view path, bool follow_last, int& links_left);

// The link held by `link_fd` (O_PATH, not followed), whose look is `st`,
// followed from the folder `dir` that holds it.
result<unique_fd> follow_held(int dir, int link_fd, const struct stat& st, int& links_left) {
    if (!trusted_link(st)) return host_error{LINK_REFUSED};
    // The count is shared through the whole recursion: with 1 left, the first link brings it to 0
    // and is followed, the next brings it to -1 and fails.
    if (--links_left < 0) return host_error{ELOOP};
    auto text = link_text(link_fd);
    if (!text) return text.failure();
    if (text->empty()) return host_error{ENOENT};
    return walk(dir, *text, true, links_left);
}

// Gives the O_PATH descriptor of what `path` names. A path starting with "/" begins at the root,
// another at `at`; an empty one gives the starting folder.
result<unique_fd> walk(int at, std::string_view path, bool follow_last, int& links_left) {
    auto here = open_path_fd(path.starts_with('/') ? AT_FDCWD : at, path.starts_with('/') ? "/" : ".",
                             O_DIRECTORY);
    std::size_t pos = 0;
    while (here && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string name(path.substr(pos, end - pos));
        pos = end + 1;
        // Only slashes after a name leave it the last: in "a//b/", "a" is not last because "b"
        // follows, and "b" is. In "a/." the "a" is not last, so it has to be a folder.
        bool last = path.find_first_not_of('/', end) == std::string_view::npos;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // Asked of the folder held, so after a link this is the parent of the link's target,
            // not the folder the link is in.
            here = open_path_fd(here->get(), "..", O_DIRECTORY);
            continue;
        }
        auto next = open_path_fd(here->get(), name.c_str(), O_NOFOLLOW);
        if (!next) return next;
        struct stat st;
        if (fstat(next->get(), &st) != 0) return last_error("fstat");
        if (S_ISLNK(st.st_mode)) {
            if (last && !follow_last) return next;
            next = follow_held(here->get(), next->get(), st, links_left);
            if (!next) return next;
            // `st` still describes the link; the folder test below needs the look at its target.
            if (!last && fstat(next->get(), &st) != 0) return last_error("fstat");
        }
        if (!last && !S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
        here = std::move(next);
    }
    return here;
}

// A path that holds no link, made a name at a time from the folder `dir`
// (or from the root): every name a folder looked at, or ".." at its start.
struct plain_path {
    bool absolute = false;
    std::vector<std::string> names;

    // The path as one string, with `last` added when given: names a and b give "a/b", or "a/b/c"
    // with c. With no names it is "/" or ".".
    std::string text(const std::string* last = nullptr) const {
        std::string t = absolute ? "/" : "";
        for (const auto& p : names) t += p + "/";
        if (last) t += *last;
        else if (!names.empty()) t.pop_back();
        else if (!absolute) t = ".";
        return t;
    }
    // Dropping a name equals ".." only because no name kept here is a link. At the root ".." stays
    // there; a relative path with nothing left to drop grows by "..".
    void up() {
        if (!names.empty() && names.back() != "..") names.pop_back();
        else if (!absolute) names.emplace_back("..");
    }
};

// Puts the names of a link's text ahead of those still to do: "a//b/" before x gives a, b, x.
// Empty parts fall away.
void push_names(std::deque<std::string>& to_do, std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = std::min(text.find('/', pos), text.size());
        if (end > pos) names.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    to_do.insert(to_do.begin(), names.begin(), names.end());
}

int open_plain(int dir, const std::string& path, bool one_name, int flags) {
    flags |= O_NOFOLLOW | OPEN_FLAGS;
    // A bare name: O_NOFOLLOW alone keeps any link out.
    if (one_name) return openat(dir, path.c_str(), flags);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // Any link on the way, put there since the names were looked at, makes the open fail with
    // ELOOP.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how));
}

// The old way, for a host without openat2: the link walked by O_PATH
// descriptors, the file opened again through /proc/self/fd.
result<link_target> open_link_target_walked(int dir, const char* name) {
    auto target = follow_link(dir, name);
    if (!target) return target.failure();
    link_target f;
    if (fstat(target->get(), &f.st) != 0) return last_error("fstat");
    // Checked before the reopen, since O_PATH has not opened anything yet: a FIFO or device is
    // turned away without being touched.
    if (!S_ISREG(f.st.st_mode)) return host_error{ENOENT};
    if (auto readable = reopen(target->get(), O_RDONLY)) {
        f.fd = std::move(*readable);
    } else {
        f.fd = std::move(*target);
        f.path_only = true;
    }
    return f;
}

}  // namespace

// Opens the regular file that the link `name` in `dir` leads to; `link` is the caller's look at
// it, not followed. For a link with the text "../x/f", to_do goes from the link's name to "..",
// "x", "f"; the path grows to "../x", which has to be a folder, and "../x/f" is opened from `dir`.
result<link_target> open_link_target(int dir, const char* name, const struct stat& link) {
    if (!S_ISLNK(link.st_mode)) return host_error{EINVAL};
    plain_path path;
    std::deque<std::string> to_do{name};
    struct stat st = link;
    bool looked = true;  // st is the look at to_do.front()
    int links_left = LINKS_MAX;
    std::string text;
    while (!to_do.empty()) {
        std::string next = std::move(to_do.front());
        to_do.pop_front();
        if (next == ".") continue;
        if (next == "..") {
            path.up();
            continue;
        }
        std::string at = path.text(&next);
        // The first round uses the caller's look and saves a call; later names are looked at here.
        if (!looked && fstatat(dir, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error("fstatat");
        looked = false;
        if (S_ISLNK(st.st_mode)) {
            if (!trusted_link(st)) return host_error{LINK_REFUSED};
            if (--links_left < 0) return host_error{ELOOP};
            // The link held while its owner is checked and its text read:
            // by name, another link could be put in its place and back
            // between the look and the read, within one tick of the clock
            // that sets change times. The link is opened (O_PATH), the file
            // it leads to is not.
            auto held = open_path_fd(dir, at.c_str(), O_NOFOLLOW);
            if (!held) return held.failure();
            struct stat again;
            if (fstat(held->get(), &again) != 0) return last_error("fstat");
            // The link now held may not be the one looked at by name, so type and owner are
            // checked again on the descriptor.
            if (!S_ISLNK(again.st_mode) || !trusted_link(again)) return host_error{LINK_REFUSED};
            auto read = link_text(held->get());
            if (!read) return read.failure();
            text = std::move(*read);
            if (text.empty()) return host_error{ENOENT};
            // An absolute text starts over from the root; a relative one goes on from the folder
            // that holds the link, whose own name was not added to the path.
            if (text[0] == '/') path = plain_path{true, {}};
            push_names(to_do, text);
            continue;
        }
        // Nothing but "." may follow the last name. A ".." after it makes it a folder to pass
        // through, not the file.
        bool last = true;
        for (const auto& p : to_do) last = last && p == ".";
        if (!last && !S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
        if (last && !S_ISREG(st.st_mode)) return host_error{ENOENT};  // nothing but a regular file is opened
        path.names.push_back(std::move(next));
    }
    // Catches a link that ends on a folder: "/" leaves no names, and "a/b/.." leaves "a" with `st`
    // the look at folder b.
    if (path.names.empty() || !S_ISREG(st.st_mode)) return host_error{ENOENT};
    // (A path through "/" or a folder ends with a file: the loop says so.)
    const bool one_name = !path.absolute && path.names.size() == 1;
    const std::string file = path.text();
    link_target f;
    int fd = open_plain(dir, file, one_name, O_RDONLY);
    if (fd < 0 && errno == EACCES) {
        fd = open_plain(dir, file, one_name, O_PATH);
        f.path_only = true;
    }
    // ENOSYS comes from a kernel without openat2, EPERM often from a container's system call
    // filter. A bare name did not use openat2, so its error stands.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM) && !one_name) return open_link_target_walked(dir, name);
    if (fd < 0) return errno == ELOOP ? host_error{ENOENT} : last_error("openat");
    f.fd = unique_fd(fd);
    struct stat now;
    if (fstat(fd, &now) != 0) return last_error("fstat");
    // The name may lead to another file since the look; only the one that was looked at is handed
    // out, with its facts as they are now.
    if (!S_ISREG(now.st_mode) || !same_file(now, st)) return host_error{ENOENT};
    f.st = now;
    return f;
}

// Accepts a link owned by the effective user or by root. `link` must come from a look that did not
// follow it, or the owner would be the target's.
bool trusted_link(const struct stat& link) {
    static const uid_t me = geteuid();  // the same for every link of the run
    return link.st_uid == me || link.st_uid == 0;
}

// Each call gets a fresh count of links. Without `follow_last` a link at the end is returned as
// itself, held by O_PATH.
result<unique_fd> walk_host_path(int at, std::string_view path, bool follow_last) {
    int links_left = LINKS_MAX;
    return walk(at, path, follow_last, links_left);
}

result<unique_fd> follow_link(int dir, const char* name) {
    auto link = open_path_fd(dir, name, O_NOFOLLOW);
    if (!link) return link;
    struct stat st;
    if (fstat(link->get(), &st) != 0) return last_error("fstat");
    if (!S_ISLNK(st.st_mode)) return host_error{EINVAL};
    int links_left = LINKS_MAX;
    return follow_held(dir, link->get(), st, links_left);
}

result<unique_fd> open_folder_at(int dir, const char* name, bool& via_link) {
    via_link = false;
    auto real = open_path_fd(dir, name, O_DIRECTORY | O_NOFOLLOW);
    // With these flags a link fails with ENOTDIR, just as a plain file does; the look below tells
    // them apart.
    if (real || real.error() != ENOTDIR) return real;
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return real;
    auto target = follow_link(dir, name);
    if (!target) return target;
    if (fstat(target->get(), &st) != 0) return last_error("fstat");
    if (!S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
    via_link = true;
    return target;
}

// Opens the file behind a descriptor anew with `flags`, as an O_PATH one cannot be read. It goes
// by the descriptor, so a renamed or replaced name does not matter, but the file's permissions are
// checked again. O_NOFOLLOW must not be in `flags`: the /proc entry is itself a link.
result<unique_fd> reopen(int fd, int flags) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int real = open(path, flags | OPEN_FLAGS);
    if (real < 0) return last_error("open");
    return unique_fd(real);
}

// Opens `name` without following it, and goes on to follow_link only when it proves to be a link:
// ELOOP says so for an ordinary open, the file type for O_PATH.
result<opened_file> open_at_checked(int dir, const char* name, int flags, mode_t mode) {
    int fd = openat(dir, name, flags | O_NOFOLLOW | OPEN_FLAGS, mode);
    opened_file f{unique_fd(fd), {}, name};
    if (fd >= 0) {
        if (fstat(fd, &f.st) != 0) return last_error("fstat");
        // O_PATH with O_NOFOLLOW holds a link itself.
        if (!S_ISLNK(f.st.st_mode)) return f;
    } else if (errno != ELOOP) {
        return last_error("openat");
    }
    auto target = follow_link(dir, name);
    if (!target) return target.failure();
    if (flags & O_PATH) {
        f.fd = std::move(*target);
    } else {
        // The target exists by now, so nothing is to be created: a link to nothing has already
        // failed in follow_link. O_TRUNC stays and empties the target.
        auto real = reopen(target->get(), flags & ~(O_CREAT | O_EXCL));
        if (!real) return real.failure();
        f.fd = std::move(*real);
    }
    if (fstat(f.fd.get(), &f.st) != 0) return last_error("fstat");
    return f;
}

}  // namespace int21
