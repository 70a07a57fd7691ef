#include "program.h"

#include "console.h"
#include "drive_map.h"
#include "drives.h"

#include <cstring>
#include <string>

namespace int21 {

bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) con_write(con_stream::out, usage);
    else if (std::strcmp(argv[1], "--version") == 0) con_printf(con_stream::out, "%s %s\n", program, DOSUTILS_VERSION);
    else return false;
    con_finish();
    return true;
}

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
