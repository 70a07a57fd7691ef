#pragma once
// The drive map: a folder of symbolic links named like the entries of
// Wine's dosdevices folder, "d:" pointing to the Linux folder that is drive
// D:. It is $DOSDRIVES when that is set, else
// $XDG_CONFIG_HOME/dosutils/drives (~/.config/dosutils/drives) when that
// exists; DOSDRIVES=~/.wine/dosdevices gives exactly Wine's letters.

#include "unique_fd.h"

#include <string>
#include <string_view>
#include <vector>

namespace int21 {

// The map's folder, or empty when there is none.
std::string drive_map_folder();

// A map that was named but gives no drives: DOSDRIVES naming what is not a
// folder that can be read, or a ~/.config/dosutils/drives that is there
// but is no such folder (a link to nothing, a file). `error` is ENOENT for
// nothing there, ENOTDIR for no folder, or the host's reason the folder
// could not be read. Known once drive_map_folder and read_drive_map have
// run; the programs say it once, at start.
struct drive_map_fault {
    std::string folder;
    int error = 0;
};
const drive_map_fault* missing_drive_map();

// The drive an entry of the map names: "d:" and "D:" name D: (3). Any
// other name (Wine's com1, its d:: device entries) names none: -1.
int drive_of_entry(std::string_view name);

struct mapped_drive {
    int drive;
    unique_fd root;  // O_PATH; empty when the link leads to no folder
    std::string refused;  // the entry's host path, when it is a link that is not followed (links.h)
};
// The entries of the map, one per drive. Of "d:" and "D:" the lower-case
// one, Wine's spelling, counts. The map's folder and its entries are
// reached as links.h follows links: one another user owns is not followed.
std::vector<mapped_drive> read_drive_map(const std::string& folder);

}  // namespace int21
