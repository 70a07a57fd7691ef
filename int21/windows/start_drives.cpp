// The drives at a program's start on Windows: the system's letters. A drive
// map has no meaning here; one named by DOSDRIVES is said to be unused, on
// standard error, so that the DOS dialogue stays as it is.

#include "program.h"

#include "console.h"
#include "drives.h"

#include <cstdlib>
#include <string>

namespace int21 {

bool start_drives(const char* program) {
    if (std::getenv("DOSDRIVES")) {
        con_printf(con_stream::err, "%s: DOSDRIVES is not used on Windows; drives are the system's\n", program);
        con_flush();
    }
    if (drives_ready()) return true;
    std::string here = working_dir_host_path();
    con_printf(con_stream::err, "%s: the working directory %s is on no drive\n", program, here.c_str());
    con_flush();
    return false;
}

}  // namespace int21
