#pragma once
// The host names of the way from the host's root to a folder held by
// descriptor: the text the current directory is shown by.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

// A host path as its names, split at its slashes only: a backslash, "c:"
// or ".." in a host name is part of that name, never a DOS separator or
// step. Empty names (doubled slashes) drop out.
std::vector<std::string> split_host_path(std::string_view path);

// Walks up from `dir_fd` through "..", finding each folder's name in its
// parent: works at any depth. nullopt when a step fails (a folder that is
// gone, or a parent the user may not read).
std::optional<std::vector<std::string>> walk_up_names(int dir_fd);

// The host names of the folder `dir_fd`: as the host names the folder
// behind the descriptor, or walked up when that path is too long.
std::optional<std::vector<std::string>> folder_names(int dir_fd);

// The process's working directory, open as `cwd_fd`: as getcwd names it;
// walked up when its path is longer than getcwd can give; for a folder
// that is gone, as the host shows it (its old path and " (deleted)");
// otherwise "(unreachable)".
std::vector<std::string> working_dir_names(int cwd_fd);

}  // namespace int21
