// setmark: sets or clears the archive, hidden, read-only and system
// attributes of every file that matches a pattern.
//
//   setmark [pattern] [+|-attributes ...]
//
// What the command line leaves out is asked for on standard error and read
// from standard input. Every match is reported; the run ends with status 1
// at the first match that cannot be opened.

#include "_vq_ext.h"
#include "_vq_func.h"
#include "console.h"
#include "fileattr.h"
#include "listing.h"
#include "program.h"
#include "search.h"
#include "signals.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

using int21::con_printf;
using int21::con_stream;

// The file pattern, as long as the user typed it.
static std::string filename;
// The attribute text: the operation sign first, then letters and signs.
// Blanks fill what was never written; FILEATTR passes over them.
static std::string attribs(11, ' ');

static bool is_attribute_text(const char* arg) { return arg[0] == '+' || arg[0] == '-'; }

// Typed answers are kept to what any use of them needs, however long the
// line: a pattern the host could walk, and attribute text far beyond the
// four letters and their signs. A longer pattern is not cut, which could
// name other files: it matches nothing.
static constexpr std::size_t TYPED_PATTERN_MAX = 65536;
static constexpr std::size_t TYPED_ATTRIBUTES_MAX = 4096;

static void ask_filename() {
    con_printf(con_stream::err, "\n\nPlease enter filename:  ");
    std::string line;
    bool cut = false;
    if (int21::con_read_line(line, TYPED_PATTERN_MAX, &cut)) filename = cut ? std::string() : line;
}

static void ask_attributes() {
    con_printf(con_stream::err, "\n\nPlease enter attributes (A/H/R/S):  ");
    std::string line;
    if (int21::con_read_line(line, TYPED_ATTRIBUTES_MAX)) attribs = attribs.substr(0, 1) + line;
}

static void ask_operation() {
    con_printf(con_stream::err, "\n\nPlease enter operation (+/-):  ");
    // The end of input reads as the byte FFh, which is no sign.
    attribs[0] = static_cast<char>(int21::con_read_char());
}

// Writes `text` into attribs at `at`, over what stood there.
static void put_attributes(std::size_t at, const std::string& text) {
    if (attribs.size() < at + text.size()) attribs.resize(at + text.size(), ' ');
    attribs.replace(at, text.size(), text);
}

// Drops "--system" when it is argument `at`; true when it did.
static bool take_system_switch(int& argc, char** argv, int at) {
    if (argc <= at || std::string_view(argv[at]) != "--system") return false;
    for (int arg = at; arg < argc; ++arg) argv[arg] = argv[arg + 1];
    --argc;
    return true;
}

static const char USAGE[] =
    "Usage: setmark [pattern] [+|-attributes ...]\n"
    "       setmark --system [pattern] [+|-attributes ...]\n"
    "       setmark --list [pattern ...]\n"
    "Sets (+) or clears (-) the archive (A), hidden (H), read-only (R) and\n"
    "system (S) attributes of every file that matches the pattern, for instance\n"
    "setmark *.BAK +A -R. What the command line leaves out is asked for.\n"
    "--list (-l) shows the attributes of the matching files, system files too,\n"
    "and changes nothing. --system, first, lets the search find system files\n"
    "too, so that -S can clear what +S set. --codepage CP (or DOSCODEPAGE) is\n"
    "checked as keylist checks it; setmark shows no stored text. See " DOSUTILS_MANUAL(setmark) ".\n";

static int setmark(int argc, char** argv) {
    std::size_t i = 0;

    // setmark shows no text stored in a DOS code page (its messages carry
    // the host's names and attribute letters): the code page both programs
    // take is checked, so that a wrong one is said as keylist says it.
    auto code_page = int21::take_code_page_request(argc, argv);
    if (int21::answer_help_or_version(argc, argv, "setmark", USAGE)) return 0;
    // Linux additions: the attributes shown, nothing changed; and system
    // files found too (the listing shows them anyway).
    bool system_too = take_system_switch(argc, argv, 1);
    bool listing = argc >= 2 && (std::string_view(argv[1]) == "--list" || std::string_view(argv[1]) == "-l");
    if (listing) int21::con_plain_messages("setmark");
    if (!int21::start_drives("setmark")) return 2;
    std::unique_ptr<int21::code_page> unused;
    if (!int21::open_code_page(code_page, "setmark", unused)) return 2;
    if (listing) {
        if (!system_too) (void)take_system_switch(argc, argv, 2);
        return list_attributes(argc - 2, argv + 2);
    }
    if (system_too) _VQ_SEARCH_MASK(0x23 | int21::ATTR_SYSTEM);

    if (argc == 1) {
        ask_filename();
        ask_attributes();
        ask_operation();
    } else if (argc == 2) {
        if (is_attribute_text(argv[1])) {
            put_attributes(0, argv[1]);
            ask_filename();
        } else {
            filename = argv[1];
            ask_attributes();
            ask_operation();
        }
    } else {
        // Backwards, so that of several patterns the earliest wins and
        // attribute texts join in reverse order.
        for (int arg = argc - 1; arg >= 1; --arg) {
            if (is_attribute_text(argv[arg])) {
                std::string text = argv[arg];
                put_attributes(i, text);
                i += text.size();
            } else {
                filename = argv[arg];
            }
        }
        attribs.resize(i);
    }

    // The attribute text is parsed once; each match is taken from the
    // search record as the search found it, in the folder the pattern named.
    const attribute_change change = parse_attribute_change(attribs);
    int21::hold_signals_in_changes();
    char* fnameptr = FIND_FIRST(filename.c_str());
    // A folder that cannot be read is said so (a Linux addition: DOS
    // reported it as nothing matched).
    if (!fnameptr && int21::told_search_failure(con_stream::err)) return 1;
    for (; fnameptr; fnameptr = FIND_NEXT()) {
        // A link found by a wildcard is left alone (a Linux addition: DOS
        // has no links), also one that takes the file's place before the
        // change.
        if (int21::match_is_link()) {
            con_printf(con_stream::err, "Link %s not followed\n\n", fnameptr);
            continue;
        }
        // The probe open: the file the search holds open is the open file;
        // only one the search could not open is opened here.
        int21::target file = int21::take_match(DTA);
        if (int21::status probe = int21::probe_match(std::get<int21::found_match>(file)); !probe) {
            // No descriptor or no memory left is said so (a Linux addition:
            // DOS said the file was not found).
            int cause = probe.error();
            if (cause == EMFILE || cause == ENFILE || cause == ENOMEM)
                con_printf(con_stream::err, "\aCannot open file %s: %s\n\n", fnameptr, std::strerror(cause));
            else
                con_printf(con_stream::err, "\aFile %s not found\n", fnameptr);
            int21::con_flush();
            return 1;
        }

        int status = FILEATTR(file, change);
        if (status == 0) con_printf(con_stream::err, "Attributes of file %s successfully changed\n\n", fnameptr);
        else if (int21::match_is_link()) con_printf(con_stream::err, "Link %s not followed\n\n", fnameptr);
        else con_printf(con_stream::err, "\aError changing attributes of file %s\n\n", fnameptr);
        // A signal that came during the change ends the run here, after
        // the file and its message.
        int21::end_if_signalled();
    }

    int21::con_flush();
    return 0;
}

int main(int argc, char** argv) {
    try {
        return setmark(argc, argv);
    } catch (const std::bad_alloc&) {
        int21::tell_out_of_memory(con_stream::err);
        return 1;
    }
}
