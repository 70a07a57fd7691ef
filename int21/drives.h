#pragma once
// The drive table: which letters name a drive, the host folder each stands
// for (held open), the current directory of each (held open, with the host
// names that lead to it from the drive's root), and the current drive.
//
// The drive map (drive_map.h) gives the letters; C: is the host's root
// unless the map names it. At start the current drive is the one whose
// folder holds the working directory (the deepest, when several do; the
// first letter of several with the same folder), and its current
// directory is the working directory; every other drive starts at its
// root. The working directory is named as $PWD names it when $PWD leads to
// it (logical_dir.h), else by its physical path. No drive call changes the
// process's own working directory: every lookup starts from a descriptor
// here. The table parses no path: lookup.h reads DOS paths against it.

#include "dos_path.h"
#include "host_file.h"
#include "host_result.h"

#include <string>
#include <string_view>
#include <vector>

namespace int21 {

inline constexpr int DRIVE_COUNT = 26;
inline constexpr int DRIVE_C = 2;

// Fails (ENOENT) when no drive holds the working directory; there is then
// no current drive. The table is set up at the first call of any routine
// here; this one tells whether that worked.
status drives_ready();
// The host path of the working directory, for the message about a working
// directory on no drive; empty when it could not be opened at all.
std::string working_dir_host_path();

// INT 21h 19h.
int current_drive();
// INT 21h 0Eh: fails (and nothing changes) when `drive` names no drive
// (ENODEV, or LINK_REFUSED as drive_start_of says).
status select_drive(int drive);

// INT 21h 47h: the current directory of `drive` (NO_DRIVE for the current
// one): host names joined by backslashes, empty at the root, whatever its
// depth.
result<std::string> current_dir_text(int drive);

// The directory the drive's last change left (null when none), and the
// change back to it, which returns to that very folder, held open
// meanwhile (current_dir.h).
const std::vector<std::string>* left_dir_names(int drive);
void return_to_left_dir(int drive);
// Makes `dir` (O_PATH; `names` from the root, `way` as found_dir keeps
// it) the drive's current directory; the one it was becomes the one left.
void enter_dir(int drive, host_handle dir, std::vector<std::string> names, std::vector<shared_handle> way = {});

// Where lookups on a drive start: its root and its current directory, both
// held open (O_PATH), and the host names from the root to the latter.
struct drive_start {
    int drive;
    host_ref root_fd;
    host_ref dir_fd;
    const std::vector<std::string>* dir_names;
    const std::vector<std::string>* root_names;  // the host's names of the drive's folder
    // root_fd and dir_fd, shared: a search that holds one keeps it open while
    // it lasts, though the table lets go of it meanwhile (a change of
    // directory, a new map).
    shared_handle root_owner, dir_owner;
    // The way back from the current directory, as found_dir keeps it: for
    // each folder on it that was left through a link (the working directory
    // reached through a link, as $PWD names it), that folder, held; a ".."
    // there goes back to it, where the host's ".." would lead elsewhere.
    // Null or empty: the host's ".." of each folder is the way back.
    const std::vector<shared_handle>* way = nullptr;
};
// NO_DRIVE for the current drive. ENODEV when the letter names no drive;
// LINK_REFUSED when the drive map's entry for it is a link that is not
// followed (refused_drive_link names it).
result<drive_start> drive_start_of(int drive);
// The drive map's entry for `drive`, as a host path, when it is a link the
// rule for links does not follow; empty otherwise.
std::string refused_drive_link(int drive);

// Maps a letter to a host folder, with its current directory at the root,
// for tests and for callers that offer more drives.
status map_drive(int drive, const std::string& host_folder);
// Sets the table up anew, as at start, from the drive map the environment
// names now.
void reset_drives();

}  // namespace int21
