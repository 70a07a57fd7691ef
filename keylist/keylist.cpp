// keylist: prints the key expressions stored in the header of every index
// file (NTX, NDX, MDX, CDX, IDX, NSX) that matches one or more patterns.
//
//   keylist [--long | --json] [--keys] [--check [--table FILE]] [pattern ...] [/P]
//
// Patterns are listed from the last back to the first; each is worked on
// in its own drive and directory, which are put back afterwards. /P pauses
// the listing every seven entries. --long, --json and --keys are Linux
// additions: more of what the header says, JSON lines for programs,
// every key of every tag below its entry, and whether each tag is sound,
// stale or broken against its table. The run ends with status 1 when a
// pattern found nothing (no drive, no path, no match), a failure DOS never
// had was told, or a checked tag is not sound.

#include "keylist.h"
#include "list_keys.h"

#include "_vq_ext.h"
#include "_vq_func.h"
#include "check_index.h"
#include "console.h"
#include "entry_text.h"
#include "get_key.h"
#include "code_page.h"
#include "handles.h"
#include "program.h"
#include "search.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

using int21::con_printf;
using int21::con_stream;

// The pattern in hand; after a directory split only its last component.
static std::string filespec;

static constexpr int PAGE_ENTRIES = 7;

enum class form { dos, long_form, json };

// The variables of main that the pattern loop shares.
static struct {
    int savedrive = 0;
    bool pause = false;  // paging switch given
    int shown = 0;       // entries printed since the last page break, across patterns
    form output = form::dos;
    bool keys = false;        // --keys: every key of every tag
    bool unreadable = false;  // a match could not be read (--json's exit status)
    bool failed = false;      // a pattern found nothing, or a failure was told
    bool keys_failed = false; // --keys: a file's keys could not all be walked
    bool check = false;       // --check: each tag sound, stale or broken
    std::string table;        // --table FILE: the table to check against, a DOS path
    bool not_sound = false;   // --check: a tag is not sound
    // --codepage or DOSCODEPAGE: stored texts decoded to UTF-8; else as
    // stored (in the DOS form on Windows, decoded from the OEM code page).
    std::unique_ptr<int21::code_page> code_page;
    stored_decoder decode;
} run;

// /P or /p, alone or followed by more text, as typed; an argument with a
// further slash or backslash is a path such as /projects/*.NTX.
static bool is_paging_switch(const char* arg) {
    return arg[0] == '/' && ascii_upper(arg[1]) == 'P' && std::strpbrk(arg + 1, "/\\") == nullptr;
}

// The host's slashes are DOS backslashes.
static void take_pattern(const char* pattern) {
    filespec = pattern;
    for (char& c : filespec)
        if (c == '/') c = '\\';
}

// --keys: the keys of the entry just printed; a file whose keys cannot all
// be had ends the run with status 1.
static void print_keys() {
    if (run.keys && !list_keys(DTA, header_read, int21::match_host_path(), run.output == form::json, run.decode))
        run.keys_failed = true;
    if (run.check &&
        !check_index(DTA, header_read, int21::match_host_path(), run.table, run.output == form::json, run.decode))
        run.not_sound = true;
}

// --table FILE names the table for every pattern, which are each worked on
// in their own folder: a name without a drive or a root is taken from the
// folder current when keylist starts.
static std::string table_path(const char* file) {
    std::string path = file;
    for (char& c : path)
        if (c == '/') c = '\\';
    if (path.size() >= 2 && path[1] == ':') return path;
    std::string drive = {static_cast<char>('A' + GET_DRIVE()), ':'};
    if (!path.empty() && path[0] == '\\') return drive + path;
    std::string dir = GET_DIR();
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return drive + dir + path;
}

static void print_entry(char* name) {
    ascii_upcase(dirpath);
    if (run.output == form::json) {
        // The host path is what a program can open; the DOS path is the
        // entry line's.
        std::string dos = dirpath + "\\" + name;
        int21::con_write_raw(con_stream::out, json_lines(header_read, int21::match_host_path(), dos, run.decode));
        print_keys();
        return;
    }
    if (run.shown == PAGE_ENTRIES) {
        if (run.pause) {
            con_printf(con_stream::out, "\nPress any key to continue...");
            int21::con_read_key();
            con_printf(con_stream::out, "\n\n");
        }
        run.shown = 0;
    }
    con_printf(con_stream::out, "%s\\%s:\n", dirpath.c_str(), name);
    int21::con_write(con_stream::out, entry_lines(header_read, run.output == form::long_form, run.decode));
    print_keys();
    ++run.shown;
}

// Says why the drive `letter` cannot be selected.
static void tell_bad_drive(char letter) {
    if (_VQ_HOST_ERROR() == int21::LINK_REFUSED)
        con_printf(messages, "Link %s not followed\n\n", int21::refused_drive_link(letter - 'A').c_str());
    else
        con_printf(messages, "\aInvalid drive specification:  %c\n\n", letter);
    run.failed = true;
}

// Says why the folder of dirpath cannot be made current: the path is not
// there, or, for causes DOS never had, what the host said.
static void tell_bad_path() {
    int cause = _VQ_HOST_ERROR();
    ascii_upcase(dirpath);
    if (cause == int21::LINK_REFUSED)
        con_printf(messages, "Link %s not followed\n\n", int21::refused_link().c_str());
    else if (cause == ENOENT || cause == ENOTDIR || cause == EACCES || cause == EPERM || cause == ELOOP ||
             cause == ENAMETOOLONG)
        con_printf(messages, "\aPath not found:  %s\n\n", dirpath.c_str());
    else if (cause == ENOMEM)
        int21::tell_out_of_memory(messages);
    else
        con_printf(messages, "\aCannot read folder %s: %s\n\n", dirpath.c_str(), std::strerror(cause));
    run.failed = true;
}

// Lists the matches of a search begun with `name`, the first.
static void list_found(char* name) {
    // A folder that cannot be read is said so (a Linux addition: DOS
    // reported it as nothing matched), and the run ends with status 1.
    if (!name && !int21::told_search_failure(messages)) {
        ascii_upcase(dirpath);
        ascii_upcase(filespec);
        con_printf(messages, "\aNo matching files found:  %s\\%s\n\n", dirpath.c_str(), filespec.c_str());
    }
    if (!name) run.failed = true;
    for (; name; name = FIND_NEXT()) {
        // A link is followed only when its owner is the user or root (a
        // Linux addition: DOS has no links).
        if (int21::match_is_link()) {
            ascii_upcase(dirpath);
            con_printf(messages, "Link %s\\%s not followed\n\n", dirpath.c_str(), name);
            run.failed = true;
        } else if (get_key(DTA, keyexpr) != -1) {
            print_entry(name);
        } else {
            run.unreadable = true;
        }
    }
}

// Lists the matches of filespec in its drive and directory, and puts the
// drive and directory back.
static void list_pattern() {
    if (filespec.size() >= 2 && filespec[1] == ':') {
        char letter = ascii_upper(filespec[0]);
        if (SET_DRIVE(letter - 'A') == -1) {
            tell_bad_drive(letter);
            return;
        }
        dirpath.clear();
    } else {
        dirpath = {static_cast<char>('A' + run.savedrive), ':'};
    }

    std::size_t last = filespec.rfind('\\');
    char* savedir = GET_DIR();

    if (last != std::string::npos) {
        dirpath.append(filespec, 0, last);
        filespec.erase(0, last + 1);
        // A bare drive before the last backslash (C:\*.NTX, \*.NTX) means
        // that drive's root, not its current directory.
        bool root = dirpath.size() == 2 && dirpath[1] == ':';
        if (SET_DIR(root ? (dirpath + "\\").c_str() : dirpath.c_str()) == -1) {
            tell_bad_path();
            SET_DIR(savedir);
            SET_DRIVE(run.savedrive);
            return;
        }
        // A drive inside the last part (sub\d:*.ntx) is where the search
        // looks, as DOS reads it: the entries name the files on that drive,
        // in its current directory.
        if (filespec.size() >= 2 && filespec[1] == ':') {
            char letter = ascii_upper(filespec[0]);
            int working = GET_DRIVE();
            if (SET_DRIVE(letter - 'A') == -1) {
                tell_bad_drive(letter);
                SET_DIR(savedir);
                SET_DRIVE(run.savedrive);
                return;
            }
            dirpath = std::string{letter, ':'} + GET_DIR();
            SET_DRIVE(working);
        }
    } else {
        dirpath += savedir;
    }

    list_found(FIND_FIRST(filespec.c_str()));

    SET_DIR(savedir);
    SET_DRIVE(run.savedrive);
}

// Lists a name the shell gave that the host names otherwise than DOS
// would read it (a backslash, a colon, a wildcard or ".." in it): found as
// the host names it, in the current directory, with entries named as a
// pattern of that text would name them.
static void list_host_name(const char* arg) {
    std::string_view text = arg;
    std::size_t last = text.rfind('/');
    dirpath = {static_cast<char>('A' + run.savedrive), ':'};
    if (last == std::string_view::npos) {
        dirpath += GET_DIR();
        filespec = text;
    } else {
        for (char c : text.substr(0, last)) dirpath += c == '/' ? '\\' : c;
        filespec = text.substr(last + 1);
    }
    list_found(_VQ_FIND_HOST(arg));
}

static const char USAGE[] =
    "Usage: keylist [--long | --json] [--keys] [--check [--table FILE]] [pattern ...] [/P]\n"
    "Prints the key expressions stored in the header of every xBase index file\n"
    "(NTX, NDX, MDX, CDX, IDX, NSX) that matches a pattern, the last pattern first,\n"
    "one line per tag of a multi-tag file. Without a pattern it asks for one\n"
    "(return for *.NTX). /P as the last argument pauses every seven entries.\n"
    "--long (-l) also shows the format, FOR condition and flags of each key;\n"
    "--json prints one JSON object per key instead. --keys also lists every key\n"
    "of every tag, walked from the file, with its record number. --check says\n"
    "whether each tag is sound, stale or broken, against the index's table or the\n"
    "one --table FILE names; the status is 1 when any is not sound. --codepage CP\n"
    "(or DOSCODEPAGE) shows the texts of the indexes, written in DOS code page CP\n"
    "(437, 850, 1252, ...), in UTF-8. See " DOSUTILS_MANUAL(keylist) ".\n";

// The decoder of stored texts: the code page asked for; in the DOS form
// without one, the host's DOS code page where it has one (Windows' OEM
// code page), so that files and pipes get UTF-8 alone, as the console
// shows it.
static void choose_decoder() {
    if (!run.code_page && run.output != form::json) {
        if (unsigned host = int21::host_dos_code_page())
            run.code_page = int21::code_page::open(std::to_string(host));
    }
    if (run.code_page)
        run.decode = [cp = run.code_page.get()](std::string_view bytes) { return cp->to_utf8(bytes); };
}

static int keylist(int argc, char** argv) {
    auto code_page = int21::take_code_page_request(argc, argv);
    if (int21::answer_help_or_version(argc, argv, "keylist", USAGE)) return 0;

    // Linux additions, as the first arguments: one of the forms, --keys and
    // --check (with --table FILE), in any order.
    for (bool form_given = false; argc > 1;) {
        std::string_view first = argv[1];
        if (!form_given && (first == "--long" || first == "-l")) run.output = form::long_form;
        else if (!form_given && first == "--json") run.output = form::json;
        else if (!run.keys && first == "--keys") run.keys = true;
        else if (!run.check && first == "--check") run.check = true;
        else if (run.table.empty() && first == "--table" && argc > 2) {
            run.table = argv[2];
            --argc;
            ++argv;
        } else break;
        form_given = form_given || (first != "--keys" && first != "--check" && first != "--table");
        --argc;
        ++argv;
    }
    if (run.output == form::json) {
        messages = con_stream::err;
        int21::con_plain_messages("keylist");
    }
    if (!int21::start_drives("keylist")) return 2;
    if (!int21::open_code_page(code_page, "keylist", run.code_page)) return 2;
    choose_decoder();

    if (argc > 1 && is_paging_switch(argv[argc - 1])) {
        run.pause = true;
        --argc;
    }

    bool typed = argc < 2;
    if (typed && run.output == form::json) {
        filespec = "*.NTX";
    } else if (typed) {
        con_printf(con_stream::out, "Please enter filename (return for *.NTX):  ");
        // A typed line is kept to the longest pattern the host could walk;
        // a longer one is not cut (which could name other files), and
        // matches nothing.
        std::string line;
        bool cut = false;
        if (int21::con_read_line(line, 65536, &cut) && !line.empty()) take_pattern(cut ? "" : line.c_str());
        else filespec = "*.NTX";
    }

    run.savedrive = GET_DRIVE();
    if (!run.table.empty()) run.table = table_path(run.table.c_str());

    // A typed pattern is worked on once; arguments from the last to the first.
    if (typed) {
        list_pattern();
    } else {
        _VQ_FIND_AHEAD(argv + 1, argc - 1);
        for (int arg = argc - 1; arg >= 1; --arg) {
            if (int21::is_host_name(argv[arg])) {
                list_host_name(argv[arg]);
                continue;
            }
            take_pattern(argv[arg]);
            list_pattern();
        }
    }

    int21::con_finish();
    return run.failed || run.keys_failed || run.not_sound || told_failure || int21::a_file_read_failed() ||
                   (run.output == form::json && run.unreadable)
               ? 1
               : 0;
}

int main(int argc, char** argv) {
    try {
        return keylist(argc, argv);
    } catch (const std::bad_alloc&) {
        int21::tell_out_of_memory(messages);
        return 1;
    }
}
