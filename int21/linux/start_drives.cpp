// The drives at a program's start on Linux: from the drive map.

#include "program.h"

#include "console.h"
#include "drive_map.h"
#include "drives.h"

#include <string>

namespace int21 {

bool start_drives(const char* program) {
    if (drives_ready()) return true;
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
