#include "links.h"

#include "host_file.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace int21 {
namespace {

result<unique_fd> open_path_fd(int at, const char* name, int flags) {
    int fd = openat(at, name, flags | O_PATH | O_CLOEXEC);
    if (fd < 0) return last_error("openat");
    return unique_fd(fd);
}

result<std::string> link_text(int link_fd) {
    std::string text(PATH_MAX, '\0');
    ssize_t n = readlinkat(link_fd, "", text.data(), text.size());
    if (n < 0) return last_error("readlinkat");
    if (static_cast<std::size_t>(n) == text.size()) return host_error{ENAMETOOLONG};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

result<unique_fd> walk(int at, std::string_view path, bool follow_last, int& links_left);

// The link held by `link_fd` (O_PATH, not followed), whose look is `st`,
// followed from the folder `dir` that holds it.
result<unique_fd> follow_held(int dir, int link_fd, const struct stat& st, int& links_left) {
    if (!trusted_link(st)) return host_error{LINK_REFUSED};
    if (--links_left < 0) return host_error{ELOOP};
    auto text = link_text(link_fd);
    if (!text) return text.failure();
    if (text->empty()) return host_error{ENOENT};
    return walk(dir, *text, true, links_left);
}

result<unique_fd> walk(int at, std::string_view path, bool follow_last, int& links_left) {
    auto here = open_path_fd(path.starts_with('/') ? AT_FDCWD : at, path.starts_with('/') ? "/" : ".",
                             O_DIRECTORY);
    std::size_t pos = 0;
    while (here && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string name(path.substr(pos, end - pos));
        pos = end + 1;
        bool last = path.find_first_not_of('/', end) == std::string_view::npos;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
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
            if (!last && fstat(next->get(), &st) != 0) return last_error("fstat");
        }
        if (!last && !S_ISDIR(st.st_mode)) return host_error{ENOTDIR};
        here = std::move(next);
    }
    return here;
}

}  // namespace

bool trusted_link(const struct stat& link) {
    static const uid_t me = geteuid();  // the same for every link of the run
    return link.st_uid == me || link.st_uid == 0;
}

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

result<unique_fd> reopen(int fd, int flags) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int real = open(path, flags | OPEN_FLAGS);
    if (real < 0) return last_error("open");
    return unique_fd(real);
}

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
        auto real = reopen(target->get(), flags & ~(O_CREAT | O_EXCL));
        if (!real) return real.failure();
        f.fd = std::move(*real);
    }
    if (fstat(f.fd.get(), &f.st) != 0) return last_error("fstat");
    return f;
}

}  // namespace int21
