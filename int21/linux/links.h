#pragma once
// Symbolic links on the Linux host, followed by this layer alone, a name at
// a time and by descriptor, never by the host's own resolution of a path:
// a link is followed only when its owner is the user running the program
// or root. That is the rule the kernel's protected_symlinks keeps in sticky
// folders, kept here in every folder and at every step (the folders of a
// path, a link's own target, a drive map's entries), so that a link another
// user planted never leads a program run by root to a file that user could
// not reach. A link refused so is the error LINK_REFUSED.

#include "host_result.h"
#include "opened_file.h"
#include "unique_fd.h"

#include <string_view>
#include <sys/stat.h>

namespace int21 {

// Links followed in one lookup at most, as the host allows; one more is
// ELOOP.
inline constexpr int LINKS_MAX = 40;

// Whether a link whose own look (lstat) is `link` may be followed.
bool trusted_link(const struct stat& link);

// What the host path `path` names, held by an O_PATH descriptor: from the
// folder `at` (AT_FDCWD: the working directory), or from the host's root
// when it starts with a slash. "." is the folder reached so far, ".." its
// parent (the host's "..", of the folder held). Each link on the way is
// followed when trusted; one at the end too unless `follow_last` is false,
// in which case the link itself is held.
result<unique_fd> walk_host_path(int at, std::string_view path, bool follow_last = true);

// The link `name` of the folder `dir`, followed to what it leads to, held
// by an O_PATH descriptor: LINK_REFUSED when it, or a link on its way, is
// not trusted; EINVAL when `name` is no link.
result<unique_fd> follow_link(int dir, const char* name);

// The regular file the link `name` of the folder `dir` leads to, opened
// for reading (O_PATH when the user may not read it) with the one open of
// that file: each link on the way is held by an O_PATH descriptor while
// its owner is checked (as follow_link checks it) and its text read, so
// that the text is that of the link whose owner was checked; the path the
// links make, which holds no link, is then opened without following any
// link, and the file opened must be the one looked at. ENOENT when it changed meanwhile or is no regular
// file (nothing else is opened); LINK_REFUSED, ELOOP as follow_link.
// `link` is the link's own look, made already.
struct link_target {
    unique_fd fd;
    struct stat st {};
    bool path_only = false;  // held O_PATH: the user may not read it
};
result<link_target> open_link_target(int dir, const char* name, const struct stat& link);

// The folder `name` of `dir`, held by an O_PATH descriptor: the folder
// itself, or a link that leads to one, followed as follow_link follows it
// (`via_link` then says so). ENOTDIR for a file, or a link to one.
result<unique_fd> open_folder_at(int dir, const char* name, bool& via_link);

// `name` of the folder `dir` opened with `flags` as open_at opens it, a
// link in its place followed only as follow_link follows it. O_CREAT makes
// no file through a link.
result<opened_file> open_at_checked(int dir, const char* name, int flags, mode_t mode = 0);

// The file an O_PATH descriptor holds, opened anew with `flags`
// (OPEN_FLAGS added), through the host's /proc/self/fd.
result<unique_fd> reopen(int fd, int flags);

}  // namespace int21
