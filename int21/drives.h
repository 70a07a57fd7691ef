#pragma once
// The drive table: which letters name a drive, the host folder each stands
// for (held open), the current directory of each (held open, with the host
// names that lead to it from the drive's root), and the current drive.
// C: is the host's root; at start it is current and its current directory
// is the process's working directory. No drive call changes the process's
// own working directory: every lookup starts from a descriptor here.

#include "dos_path.h"
#include "host_result.h"

#include <string>
#include <string_view>
#include <vector>

namespace int21 {

inline constexpr int DRIVE_COUNT = 26;
inline constexpr int DRIVE_C = 2;

// INT 21h 19h.
int current_drive();
// INT 21h 0Eh: fails (and nothing changes) when `drive` names no drive.
status select_drive(int drive);

// INT 21h 47h: the current directory of `drive` (NO_DRIVE for the current
// one): host names joined by backslashes, empty at the root, whatever its
// depth.
result<std::string> current_dir_text(int drive);

// INT 21h 3Bh. A change back to the directory that the drive's last change
// left (the restore every keylist pattern ends with) returns to that very
// folder, held open meanwhile, even when it was renamed or removed since.
status change_dir(std::string_view dos_path);

// Where lookups on a drive start: its root and its current directory, both
// held open (O_PATH), and the host names from the root to the latter.
struct drive_start {
    int drive;
    int root_fd;
    int dir_fd;
    const std::vector<std::string>* dir_names;
};
// NO_DRIVE for the current drive. ENODEV when the letter names no drive.
result<drive_start> drive_start_of(int drive);

// Maps a letter to a host folder, with its current directory at the root,
// for tests and for callers that offer more drives.
status map_drive(int drive, const std::string& host_folder);
// Puts the table back as it is at start: only C:, current, at the
// process's working directory.
void reset_drives();

}  // namespace int21
