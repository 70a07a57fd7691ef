/*
 * Answers the requests and reports the failures that programs have in common, writing through the
 * console functions. A code page is settled in two steps: one takes the option out of the
 * arguments and notes where the name came from, the other opens the page or prints why it cannot.
 * The reporters for searches and walks fetch the last failure themselves and return whether there
 * was one to tell.
 */
#include "program.h"

#include "ascii_case.h"
#include "console.h"
#include "folder_walk.h"
#include "search.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// Closes the gaps in argv in place: "keylist --codepage 850 a.txt" goes in with argc 4 and comes
// out with 2.
code_page_request take_code_page_request(int& argc, char** argv) {
    code_page_request r;
    int kept = 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The "--" itself is kept, so a later reader of argv still sees where the options end.
        if (options && arg == "--") options = false;
        if (options && arg == "--codepage") {
            r.from = "--codepage";
            // Set anew by each occurrence, so a later complete option clears an earlier one that
            // lacked its value.
            r.value_missing = i + 1 == argc;
            r.name = r.value_missing ? "" : argv[++i];
            continue;
        }
        if (options && arg.starts_with("--codepage=")) {
            r.from = "--codepage";
            r.name = arg.substr(11);
            r.value_missing = r.name.empty();
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    // kept never exceeds the old argc, so this slot exists, and argv stays null-terminated.
    argv[argc] = nullptr;
    // An option without its value has set from as well, so the environment does not stand in for
    // it.
    if (!r.from) {
        const char* env = std::getenv("DOSCODEPAGE");
        if (env && *env) {
            r.name = env;
            r.from = "DOSCODEPAGE";
        }
    }
    return r;
}

bool open_code_page(const code_page_request& request, const char* program, std::unique_ptr<code_page>& cp) {
    cp.reset();
    // Success with cp null means no code page was asked for.
    if (!request.from) return true;
    if (request.value_missing) {
        con_printf(con_stream::err, "%s: --codepage needs a code page, such as 850\n", program);
        return false;
    }
    cp = code_page::open(request.name);
    if (cp) return true;
    con_printf(con_stream::err, "%s: unknown code page %s (%s)\n", program, request.name.c_str(), request.from);
    return false;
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

bool told_walk_failure(con_stream s) {
    auto failed = walk_failure();
    if (failed.error == 0) return false;
    con_printf(s, "\aCannot read folder %s: %s\n\n", failed.folder.c_str(), std::strerror(failed.error));
    return true;
}

void tell_out_of_memory(con_stream s) { con_write_now(s, "\aOut of memory\n\n"); }

}  // namespace int21
