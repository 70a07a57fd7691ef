// keylist: prints the key expressions stored in the header of every index
// file (NTX, NDX, MDX, CDX, IDX, NSX) that matches one or more patterns.
//
//   keylist [options] [pattern ...] [/P]
//
// Patterns are listed from the last back to the first; each is worked on
// in its own drive and directory, which are put back afterwards. /P pauses
// the listing every seven entries. The options are Linux additions, read
// anywhere before "--": more of what the header says (--long), JSON lines
// for programs (--json), every key of every tag below its entry (--keys),
// whether each tag is sound, stale or broken against its table (--check,
// --table FILE), hidden and system index files too (--all), and the
// folders below each pattern's folder too (--recursive). The run ends with
// status 1 when a pattern found nothing (no drive, no path, no match), a
// failure DOS never had was told, or a checked tag is not sound.

#include "keylist.h"
#include "list_keys.h"

#include "_vq_ext.h"
#include "_vq_func.h"
#include "check_index.h"
#include "console.h"
#include "entry_text.h"
#include "get_key.h"
#include "code_page.h"
#include "files.h"
#include "handles.h"
#include "options.h"
#include "program.h"
#include "search.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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
    bool recursive = false;   // --recursive: the folders below each pattern's folder too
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

// The entries of a search's matches, from its first.
static void list_matches(char* name) {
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

static void no_match() {
    ascii_upcase(dirpath);
    ascii_upcase(filespec);
    con_printf(messages, "\aNo matching files found:  %s\\%s\n\n", dirpath.c_str(), filespec.c_str());
}

// Lists the matches of a search begun with `name`, the first.
static void list_found(char* name) {
    // A folder that cannot be read is said so (a Linux addition: DOS
    // reported it as nothing matched), and the run ends with status 1.
    if (!name && !int21::told_search_failure(messages)) no_match();
    if (!name) run.failed = true;
    list_matches(name);
}

// --recursive: the matches of filespec in the current directory (the
// pattern's folder; that of the drive inside the last part, when there is
// one) and in every folder below it, each folder's before those of its
// subfolders; dirpath names each folder in turn. A folder that cannot be
// read or entered is said so, and the rest is listed; nothing matched
// anywhere is said as for one folder.
static void list_tree() {
    const std::string top = dirpath;
    std::string start, name_part = filespec;
    if (name_part.size() >= 2 && name_part[1] == ':') {
        start = name_part.substr(0, 2);
        name_part.erase(0, 2);
    }
    // A folder the walk cannot start from is said as the search says it.
    if (_VQ_WALK_FIRST(start.c_str()) == -1) return list_found(FIND_FIRST(filespec.c_str()));
    bool matched = false, told = false;
    for (const char* below = ""; below; below = _VQ_WALK_NEXT()) {
        if (int21::told_walk_failure(messages)) {
            run.failed = told = true;
            continue;
        }
        dirpath = top;
        if (*below) {
            if (dirpath.empty() || dirpath.back() != '\\') dirpath += '\\';
            dirpath += below;
        }
        char* name = _VQ_FIND_WALKED(name_part.c_str());
        if (!name && int21::told_search_failure(messages)) run.failed = told = true;
        matched = matched || name;
        list_matches(name);
    }
    dirpath = top;
    if (!matched) {
        if (!told) no_match();
        run.failed = true;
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

    if (run.recursive) list_tree();
    else list_found(FIND_FIRST(filespec.c_str()));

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
    "Usage: keylist [options] [pattern ...] [/P]\n"
    "Prints the key expressions stored in the header of every xBase index file\n"
    "(NTX, NDX, MDX, CDX, IDX, NSX) that matches a pattern, the last pattern first,\n"
    "one line per tag of a multi-tag file. Without a pattern it asks for one\n"
    "(return for *.NTX). /P as the last argument pauses every seven entries.\n"
    "Options, anywhere before --, which ends them:\n"
    "  -l, --long       also the format, FOR condition and flags of each key\n"
    "      --json       one JSON object per key instead (not with --long)\n"
    "      --keys       every key of every tag too, with its record number\n"
    "      --check      whether each tag is sound, stale or broken against the\n"
    "                   index's table (or the one --table FILE names); the\n"
    "                   status is 1 when any is not sound\n"
    "  -a, --all        hidden and system index files too\n"
    "  -r, --recursive  the folders below each pattern's folder too\n"
    "      --codepage CP  (or DOSCODEPAGE) the texts of the indexes, written in\n"
    "                   DOS code page CP (437, 850, 1252, ...), shown in UTF-8\n"
    "  -h, --help, /?   this text;  --version  the version\n"
    "An argument that names an existing file is a pattern, whatever it begins\n"
    "with. See " DOSUTILS_MANUAL(keylist) ".\n";

// The options, one row each: a new option is a row here and a case below.
// (--codepage is taken out before, wherever it stands: take_code_page_request.)
enum option_id { opt_long, opt_json, opt_keys, opt_check, opt_table, opt_all, opt_recursive, opt_help, opt_version };
static constexpr int21::option_row OPTIONS[] = {
    {"long", 'l', false, opt_long},      {"json", 0, false, opt_json},
    {"keys", 0, false, opt_keys},        {"check", 0, false, opt_check},
    {"table", 0, true, opt_table},       {"all", 'a', false, opt_all},
    {"recursive", 'r', false, opt_recursive}, {"help", 'h', false, opt_help},
    {"version", 0, false, opt_version},
};

// A name the shell expanded is a pattern, whatever its first character.
static bool names_a_file(const char* arg) { return int21::host_entry_exists(arg); }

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
    int21::command_line line = int21::read_command_line(argc, argv, OPTIONS, names_a_file);
    if (!line.error.empty()) {
        int21::tell_usage_error("keylist", line.error);
        return 2;
    }
    bool help = false, version = false, long_given = false, json_given = false, all = false;
    for (const auto& o : line.options) {
        switch (o.id) {
        case opt_long: long_given = true; break;
        case opt_json: json_given = true; break;
        case opt_keys: run.keys = true; break;
        case opt_check: run.check = true; break;
        case opt_table: run.table = o.value; break;
        case opt_all: all = true; break;
        case opt_recursive: run.recursive = true; break;
        case opt_help: help = true; break;
        case opt_version: version = true; break;
        }
    }
    // /? is DOS's and Windows' way to ask for the help (unless it names a
    // file, as the shell may have expanded it to).
    for (const auto& p : line.operands)
        if (!p.after_end && std::string_view(p.text) == "/?" && !names_a_file(p.text)) help = true;
    if (help || version) {
        if (help) int21::con_write(con_stream::out, USAGE);
        else con_printf(con_stream::out, "keylist %s\n", DOSUTILS_VERSION);
        int21::con_finish();
        return 0;
    }
    if (long_given && json_given) {
        int21::tell_usage_error("keylist", "--json and --long exclude each other");
        return 2;
    }
    if (long_given) run.output = form::long_form;
    if (json_given) run.output = form::json;
    if (run.output == form::json) {
        messages = con_stream::err;
        int21::con_plain_messages("keylist");
    }
    if (!int21::start_drives("keylist")) return 2;
    if (!int21::open_code_page(code_page, "keylist", run.code_page)) return 2;
    choose_decoder();
    if (all) _VQ_SEARCH_MASK(int21::ATTR_HIDDEN | int21::ATTR_SYSTEM);

    // The paging switch is the last argument of the DOS form: the last one
    // left when the options are taken out, before any "--".
    std::vector<char*> patterns;
    for (const auto& p : line.operands) patterns.push_back(p.text);
    if (!line.operands.empty() && !line.operands.back().after_end && is_paging_switch(patterns.back())) {
        run.pause = true;
        patterns.pop_back();
    }

    bool typed = patterns.empty();
    if (typed && run.output == form::json) {
        filespec = "*.NTX";
    } else if (typed) {
        con_printf(con_stream::out, "Please enter filename (return for *.NTX):  ");
        // A typed line is kept to the longest pattern the host could walk;
        // a longer one is not cut (which could name other files), and
        // matches nothing.
        std::string typed_line;
        bool cut = false;
        if (int21::con_read_line(typed_line, 65536, &cut) && !typed_line.empty())
            take_pattern(cut ? "" : typed_line.c_str());
        else
            filespec = "*.NTX";
    }

    run.savedrive = GET_DRIVE();
    if (!run.table.empty()) run.table = table_path(run.table.c_str());

    // A typed pattern is worked on once; arguments from the last to the first.
    if (typed) {
        list_pattern();
    } else {
        _VQ_FIND_AHEAD(patterns.data(), static_cast<int>(patterns.size()));
        for (std::size_t i = patterns.size(); i-- > 0;) {
            if (int21::is_host_name(patterns[i])) {
                list_host_name(patterns[i]);
                continue;
            }
            take_pattern(patterns[i]);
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
