// The drives at a program's start on Linux: from the drive map, and a word
// on standard error when the map named is not there.

#include "program.h"

#include "console.h"
#include "drive_map.h"
#include "drives.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace int21 {

bool start_drives(const char* program) {
    bool ready = static_cast<bool>(drives_ready());
    // A map named but not there is said once, beside the DOS dialogue.
    if (const auto* missing = missing_drive_map()) {
        std::string why = missing->error == ENOENT    ? "does not exist"
                          : missing->error == ENOTDIR ? "is not a folder"
                                                      : std::string("cannot be read: ") + std::strerror(missing->error);
        if (const char* set = std::getenv("DOSDRIVES"); set && *set)
            con_printf(con_stream::err, "%s: DOSDRIVES names %s, which %s; C: is the host's root\n", program,
                       missing->folder.c_str(), why.c_str());
        else
            con_printf(con_stream::err, "%s: the drive map %s %s; C: is the host's root\n", program,
                       missing->folder.c_str(), why.c_str());
        con_flush();
    }
    if (ready) return true;
    std::string here = working_dir_host_path();
    if (here.empty())
        con_printf(con_stream::err, "%s: the working directory cannot be opened\n", program);
    else
        con_printf(con_stream::err, "%s: the working directory %s is on no drive of the drive map %s\n", program,
                   here.c_str(), drive_map_folder().c_str());
    con_flush();
    return false;
}

}  // namespace int21
