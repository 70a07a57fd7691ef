#pragma once
// The drive table: which letters name a drive, the host folder each stands
// for, the current directory of each, and the current drive. C: is the
// host's root; at start it is current and its current directory is the
// process's working directory.

#include "dos_path.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

inline constexpr int DRIVE_COUNT = 26;
inline constexpr int DRIVE_C = 2;

// INT 21h 19h.
int current_drive();
// INT 21h 0Eh: false (and nothing changed) when `drive` names no drive.
bool select_drive(int drive);
// Host paths relative to the process's working directory stay good while
// this count, of the changes of that directory, stays the same.
unsigned working_dir_changes();
// The host path of the current drive's current directory.
std::string current_host_dir();

// INT 21h 47h: the current directory of `drive` (NO_DRIVE for the current
// one) without drive or leading backslash; empty at the root.
std::optional<std::string> current_dir_text(int drive);
// INT 21h 3Bh.
bool change_dir(std::string_view dos_path);

// Maps a letter to a host folder (its current directory becomes its root),
// for tests and for callers that offer more drives.
bool map_drive(int drive, std::string host_root);
// Puts the table back as it is at start: only C:, current, at the
// process's working directory.
void reset_drives();

struct resolved_path {
    int drive;
    std::vector<std::string> components;  // host names, host case
    std::string host;                     // host path
};

enum class lookup { existing, last_may_be_new };

// DOS path to host path. Each component is found by its exact name first,
// otherwise without regard to case (of several such names the first in
// byte order). nullopt when the drive is unknown, a component is missing,
// or the host path would pass the host's limit.
std::optional<resolved_path> resolve(std::string_view dos_path, lookup mode = lookup::existing);

// The host path of a DOS path as spelled, without asking the host.
std::optional<std::string> spelled_host(std::string_view dos_path);

// Runs `op` (true on success, errno set on failure) on the host path of
// `dos_path`: first as spelled, which costs no lookup, and only when the
// host knows no such name on the path resolve() finds without regard to
// case. A file opened by its exact name costs the one call that opens it.
template <class Op>
bool with_host_path(std::string_view dos_path, Op&& op) {
    auto first = spelled_host(dos_path);
    if (!first) return false;
    if (op(*first)) return true;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    auto found = resolve(dos_path);
    return found && found->host != *first && op(found->host);
}

}  // namespace int21
