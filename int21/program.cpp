#include "program.h"

#include "ascii_case.h"
#include "console.h"
#include "search.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace int21 {

bool answer_help_or_version(int argc, char** argv, const char* program, const char* usage) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) tell_usage(usage);
    else if (std::strcmp(argv[1], "--version") == 0) tell_version(program);
    else return false;
    return true;
}

void tell_usage(const char* usage) {
    con_write(con_stream::out, usage);
    con_finish();
}

void tell_version(const char* program) {
    con_printf(con_stream::out, "%s %s\n", program, DOSUTILS_VERSION);
    con_finish();
}

bool told_search_failure(con_stream s) {
    auto failed = last_search_failure();
    switch (failed.error) {
    case 0: return false;
    case ENOMEM: tell_out_of_memory(s); break;
    case ENODEV:
        con_printf(s, "\aInvalid drive specification:  %c\n\n", failed.folder.empty() ? '?' : ascii_upper(failed.folder[0]));
        break;
    case LINK_REFUSED: con_printf(s, "Link %s not followed\n\n", failed.folder.c_str()); break;
    default: con_printf(s, "\aCannot read folder %s: %s\n\n", failed.folder.c_str(), std::strerror(failed.error));
    }
    return true;
}

void tell_out_of_memory(con_stream s) { con_write_now(s, "\aOut of memory\n\n"); }

}  // namespace int21
