#pragma once
// The working directory as the shell names it. $PWD keeps the way the user
// went, links included, where the host's own path is the folder's physical
// one; Wine takes the current drive and directory from it, and so do the
// drives here, when it names the working directory itself.

#include <optional>
#include <string>
#include <vector>

namespace int21 {

// The host names in $PWD when it is an absolute path that leads to the
// folder open as `cwd_fd` (the same device and inode); nullopt when it is
// unset, relative, holds a "." or ".." step, or leads elsewhere.
std::optional<std::vector<std::string>> pwd_names(int cwd_fd);

// The device and inode of a folder.
struct folder_id {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const folder_id&) const = default;
};

// Of the folders `roots` (empty ids stand for none), the one that is the
// deepest leading part of the host path `names`: the path walked from the
// host's root, each leading part looked at on the host, so that a link on
// the way counts as the folder it leads to. The index of the root (the
// first of several that are the same folder) and the number of names it
// takes; nullopt when none is.
struct root_on_path {
    std::size_t root;
    std::size_t depth;
};
std::optional<root_on_path> deepest_root(const std::vector<std::string>& names, const std::vector<folder_id>& roots);

}  // namespace int21
