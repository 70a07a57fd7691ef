/*
 * Checks $PWD against the folder really open, then finds which root lies deepest along a list of
 * names. Both rebuild host paths from names and compare device and inode, so differently spelled
 * paths to one folder match.
 */
#include "logical_dir.h"

#include "working_dir.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace int21 {
namespace {

std::optional<folder_id> id_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return folder_id{st.st_dev, st.st_ino};
}

// Joins the first `count` names: of "a" and "b", 1 gives "/a" and 0 gives "/".
std::string host_path(const std::vector<std::string>& names, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += "/" + names[i];
    return path.empty() ? "/" : path;
}

}  // namespace

std::optional<std::vector<std::string>> pwd_names(int cwd_fd) {
    const char* pwd = std::getenv("PWD");
    if (!pwd || pwd[0] != '/') return std::nullopt;
    std::vector<std::string> names = split_host_path(pwd);
    for (const auto& name : names)
        if (name == "." || name == "..") return std::nullopt;
    struct stat here;
    auto there = id_of(host_path(names, names.size()));
    if (fstat(cwd_fd, &here) != 0 || !there || !(*there == folder_id{here.st_dev, here.st_ino})) return std::nullopt;
    return names;
}

std::optional<root_on_path> deepest_root(const std::vector<std::string>& names, const std::vector<folder_id>& roots) {
    // Two names are tried at depths 2, 1 and 0, the last being "/"; testing before the decrement
    // keeps the unsigned counter from wrapping inside the body.
    for (std::size_t depth = names.size() + 1; depth-- > 0;) {
        auto id = id_of(host_path(names, depth));
        if (!id) continue;
        for (std::size_t r = 0; r < roots.size(); ++r)
            if (roots[r] != folder_id{} && roots[r] == *id) return root_on_path{r, depth};
    }
    return std::nullopt;
}

}  // namespace int21
