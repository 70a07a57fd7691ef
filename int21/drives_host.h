#pragma once
// The drive table as each host sets it up (linux/drives.cpp from the drive
// map, windows/drives.cpp from the system's letters); drives.cpp answers
// the drive services from it, the same on every host.

#include "drives.h"
#include "host_file.h"
#include "host_result.h"

#include <array>
#include <string>
#include <vector>

namespace int21 {

struct drive_entry {
    bool present = false;
    bool opened = false;  // root (and current directory) held
    shared_handle root;
    std::string refused;                  // the map's entry, a link not followed (Linux): no root
    std::vector<std::string> root_names;  // the host's names of the drive's folder, where the host has them
    shared_handle dir;                    // empty: at the root
    std::vector<std::string> names;       // from the root to the current directory
    std::vector<shared_handle> way;       // as drive_start has it
    // The directory the last change left, kept for the change back.
    bool has_left = false;
    shared_handle left;
    std::vector<std::string> left_names;
    std::vector<shared_handle> left_way;

    const shared_handle& dir_owner() const { return dir ? dir : root; }
};

struct drive_table {
    std::array<drive_entry, DRIVE_COUNT> drives;
    int current = NO_DRIVE;
    std::string working_dir;  // the working directory's host path; empty when it could not be opened
};

namespace drives_host {

// The table as at a program's start.
drive_table start_table();
// Holds the drive's root and current directory, at the drive's first use
// (a drive a host could not open at start); false when the root cannot be.
bool open_drive(int drive, drive_entry& d);
// The entry of a drive that is the host folder `host_folder`, at its root.
result<drive_entry> mapped_drive(const std::string& host_folder);

}  // namespace drives_host
}  // namespace int21
