#include "program.h"

#include "console.h"
#include "folder_walk.h"
#include "search.h"

#include <cerrno>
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

bool told_search_failure(con_stream s) {
    auto failed = last_search_failure();
    if (failed.error == 0) return false;
    if (failed.error == ENOMEM) {
        tell_out_of_memory(s);
        return true;
    }
    con_printf(s, "\aCannot read folder %s: %s\n\n", failed.folder.c_str(), std::strerror(failed.error));
    return true;
}

bool told_walk_failure(con_stream s) {
    auto failed = walk_failure();
    if (failed.error == 0) return false;
    con_printf(s, "\aCannot read folder %s: %s\n\n", failed.folder.c_str(), std::strerror(failed.error));
    return true;
}

void tell_out_of_memory(con_stream s) { con_write_now(s, "\aOut of memory\n\n"); }

}  // namespace int21
