// setmark: sets or clears the archive, hidden, read-only and system
// attributes of every file that matches the patterns.
//
//   setmark [pattern ...] [+|-attributes ...]
//
// What the command line leaves out is asked for on standard error and read
// from standard input. Every match of every pattern is worked on, in the
// order the patterns are given, each file once, and reported. The run ends
// with status 1 when a pattern matched nothing, a link was not followed or
// a change failed, and at once, as under DOS, at a match that cannot be
// opened.

#include "_vq_ext.h"
#include "_vq_func.h"
#include "command_line.h"
#include "dos_path.h"
#include "console.h"
#include "fileattr.h"
#include "listing.h"
#include "program.h"
#include "search.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

using int21::con_printf;
using int21::con_stream;

// The file patterns, as long as the user typed them, in the order given.
static std::vector<pattern_arg> filenames;
// The attribute text: the operation sign first, then letters and signs.
// Blanks fill what was never written; FILEATTR passes over them.
static std::string attribs(11, ' ');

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
    filenames.assign(1, {});
    if (int21::con_read_line(line, TYPED_PATTERN_MAX, &cut)) filenames[0].text = cut ? std::string() : line;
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

static const char USAGE[] =
    "Usage: setmark [pattern ...] [+|-attributes ...]\n"
    "       setmark --system [pattern ...] [+|-attributes ...]\n"
    "       setmark --recursive [pattern ...] [+|-attributes ...]\n"
    "       setmark --list [--recursive] [pattern ...]\n"
    "Sets (+) or clears (-) the archive (A), hidden (H), read-only (R) and\n"
    "system (S) attributes of every file that matches the patterns, for instance\n"
    "setmark *.BAK +A -R. What the command line leaves out is asked for.\n"
    "An argument that names an existing file or folder is a pattern, whatever\n"
    "its first character (a file named -R.TXT, --list or +H too), and so is\n"
    "every argument after --; other arguments that start with + or - are\n"
    "attribute text or options, anywhere before --. Attribute text that names\n"
    "a file can be given in another form (+r or +R+ for +R).\n"
    "  -l, --list   show the attributes of the matching files, system files too,\n"
    "               and change nothing\n"
    "  --system     let the search find system files too, so that -S can clear\n"
    "               what +S set\n"
    "  --recursive  change the matches in every folder below the pattern's folder\n"
    "               too (links to folders are not followed; -r is attribute text)\n"
    "  --help       this help (also -h or /? as the only argument; elsewhere -h\n"
    "               clears hidden)\n"
    "  --version    the version\n"
    "Any other --word, or a - with a letter other than A, H, R and S, is an\n"
    "unrecognized option: nothing is changed, and the status is 2. The status\n"
    "is 1 when a pattern matched nothing or a file could not be changed.\n"
    "--codepage CP (or DOSCODEPAGE) is checked as keylist checks it; setmark\n"
    "shows no stored text. See " DOSUTILS_MANUAL(setmark) ".\n";

// Gathers the patterns and the attribute text from the arguments DOS
// counts, asking for what they leave out.
static void gather(const std::vector<command_line::argument>& args) {
    if (args.empty()) {
        ask_filename();
        ask_attributes();
        ask_operation();
    } else if (args.size() == 1 && !args[0].pattern) {
        put_attributes(0, args[0].text);
        ask_filename();
    } else if (args.size() == 1) {
        filenames = {{args[0].text, args[0].host_name}};
        ask_attributes();
        ask_operation();
    } else {
        // Backwards, so that attribute texts join in reverse order; the
        // patterns in the order given.
        std::size_t i = 0;
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
            if (arg->pattern) continue;
            put_attributes(i, arg->text);
            i += arg->text.size();
        }
        attribs.resize(i);
        for (const auto& arg : args)
            if (arg.pattern) filenames.push_back({arg.text, arg.host_name});
        // Arguments that are all attribute text leave the pattern empty,
        // as under DOS: it matches nothing.
        if (filenames.empty()) filenames.emplace_back();
    }
}

// The files worked on so far, by identity; a match of one of them again (by
// another pattern, or another name of the file) is passed over. An open
// table: a file's slot is chosen by its inode number, sixteen numbers that
// follow one another side by side (the files of a folder are mostly made
// one after another), the groups of sixteen spread by a hash, so that a
// look is mostly in memory the last look touched.
class done_files {
public:
    // Whether `key` is new; it is then kept.
    bool insert(const int21::file_key& key) {
        if (key == EMPTY) return !std::exchange(empty_seen_, true);
        if (4 * (count_ + 1) > 3 * slots_.size()) grow();
        std::size_t mask = slots_.size() - 1;
        for (std::size_t at = slot_of(key) & mask;; at = (at + 1) & mask) {
            int21::file_key& s = slots_[at];
            if (s == EMPTY) {
                s = key;
                ++count_;
                return true;
            }
            if (s == key) return false;
        }
    }

private:
    static constexpr int21::file_key EMPTY{};  // a free slot (no file has it but the match of none)
    static std::size_t slot_of(const int21::file_key& k) {
        std::uint64_t group = (k.index >> 4) ^ (k.volume * 0xC2B2AE3D27D4EB4Full);
        group *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>((group >> 20) << 4 | (k.index & 15));
    }
    void grow() {
        std::vector<int21::file_key> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        count_ = 0;
        for (const auto& k : old)
            if (k != EMPTY) insert(k);
    }
    std::vector<int21::file_key> slots_;
    std::size_t count_ = 0;
    bool empty_seen_ = false;
};

// Works on every match of the search that found `fnameptr`, each file not
// worked on before, each named as `prefix` and its name; `status` becomes
// 1 at a failure. False when the run is to end here.
static bool change_found(char* fnameptr, const std::string& prefix, const attribute_change& change, int& status,
                         done_files& done) {
    for (; fnameptr; fnameptr = FIND_NEXT()) {
        if (!done.insert(int21::match_file())) continue;
        const std::string shown = prefix + fnameptr;
        const char* name = shown.c_str();
        // A link is followed only when the pattern names it without
        // wildcards and its owner is the user or root (a Linux addition:
        // DOS has no links), also one that takes the file's place before
        // the change.
        if (int21::match_is_link()) {
            con_printf(con_stream::err, "Link %s not followed\n\n", name);
            status = 1;
            continue;
        }
        // The probe open: the file the search holds open is the open file;
        // only one the search could not open is opened here.
        int21::target file = int21::take_match(DTA);
        if (int21::status probe = int21::probe_match(std::get<int21::found_match>(file)); !probe) {
            // Causes DOS never had are said so (Linux additions: DOS said
            // the file was not found).
            int cause = probe.error();
            if (cause == ELOOP && int21::match_is_link()) {
                con_printf(con_stream::err, "Link %s not followed\n\n", name);
                status = 1;
                continue;
            }
            if (cause == EWOULDBLOCK) {
                con_printf(con_stream::err, "\aFile %s in use: another program holds a lease or lock on it\n\n",
                           name);
                status = 1;
                continue;
            }
            if (cause == EMFILE || cause == ENFILE || cause == ENOMEM)
                con_printf(con_stream::err, "\aCannot open file %s: %s\n\n", name, std::strerror(cause));
            else
                con_printf(con_stream::err, "\aFile %s not found\n", name);
            status = 1;
            return false;
        }

        int cause = 0;
        int result = FILEATTR(file, change, &cause);
        if (result == 0) con_printf(con_stream::err, "Attributes of file %s successfully changed\n\n", name);
        else if (int21::match_is_link()) con_printf(con_stream::err, "Link %s not followed\n\n", name);
        else if (cause == ENOTSUP)
            // A Linux addition: where nothing can hold A, H or S, the message
            // says why (R alone changes there).
            con_printf(con_stream::err,
                       "\aError changing attributes of file %s: the file system keeps no DOS attributes\n\n", name);
        else con_printf(con_stream::err, "\aError changing attributes of file %s\n\n", name);
        if (result != 0) status = 1;
        // A signal that came during the change ends the run here, after
        // the file and its message.
        int21::change_told();
    }
    return true;
}

// Works on every match of `pattern` (with --recursive, in its folder and
// every folder below it), each file not worked on before; `status` becomes
// 1 at a failure. False when the run is to end here.
static bool change_matches(const pattern_arg& pattern, const attribute_change& change, bool recursive, int& status,
                           done_files& done) {
    // A folder the walk cannot start from is said as the search says it.
    std::size_t cut = int21::last_component_start(pattern.text);
    std::string dir = pattern.text.substr(0, cut), name = pattern.text.substr(cut);
    if (name.size() >= 2 && name[1] == ':') {
        dir = name.substr(0, 2);
        name.erase(0, 2);
    }
    if (!recursive || pattern.host_name || _VQ_WALK_FIRST(dir.c_str()) == -1) {
        char* fnameptr = pattern.host_name ? _VQ_FIND_HOST(pattern.text.c_str()) : FIND_FIRST(pattern.text.c_str());
        if (!fnameptr) {
            // Said so (a Linux addition: DOS said nothing), with the cause when
            // it is one DOS never had.
            if (!int21::told_search_failure(con_stream::err))
                con_printf(con_stream::err, "\aNo matching files found:  %s\n\n", pattern.text.c_str());
            status = 1;
            return true;
        }
        return change_found(fnameptr, {}, change, status, done);
    }
    // --recursive: the name part in the pattern's folder (or on the drive
    // inside the last part) and in every folder below it; each match is
    // named by its path from the pattern's folder.
    bool matched = false, told = false;
    for (const char* below = ""; below; below = _VQ_WALK_NEXT()) {
        if (int21::told_walk_failure(con_stream::err)) {
            status = 1;
            told = true;
            continue;
        }
        char* fnameptr = _VQ_FIND_WALKED(name.c_str());
        if (!fnameptr) {
            if (int21::told_search_failure(con_stream::err)) status = 1, told = true;
            continue;
        }
        matched = true;
        std::string prefix = *below ? std::string(below) + "\\" : std::string();
        if (!change_found(fnameptr, prefix, change, status, done)) return false;
    }
    if (!matched) {
        if (!told) con_printf(con_stream::err, "\aNo matching files found:  %s\n\n", pattern.text.c_str());
        status = 1;
    }
    return true;
}

static int setmark(int argc, char** argv) {
    // setmark shows no text stored in a DOS code page (its messages carry
    // the host's names and attribute letters): the code page both programs
    // take is checked, so that a wrong one is said as keylist says it.
    auto code_page = int21::take_code_page_request(argc, argv);
    command_line line = read_command_line(argc, argv);
    switch (line.what) {
    case command_line::action::help: int21::tell_usage(USAGE); return 0;
    case command_line::action::version: int21::tell_version("setmark"); return 0;
    case command_line::action::unknown_option:
        con_printf(con_stream::err, "setmark: unrecognized option '%s'\nTry 'setmark --help' for more information.\n",
                   line.unknown.c_str());
        int21::con_flush();
        return 2;
    case command_line::action::change:
    case command_line::action::list: break;
    }
    if (line.what == command_line::action::list) int21::con_plain_messages("setmark");
    if (!int21::start_drives("setmark")) return 2;
    std::unique_ptr<int21::code_page> unused;
    if (!int21::open_code_page(code_page, "setmark", unused)) return 2;

    // Linux additions: the attributes shown, nothing changed; and system
    // files found too (the listing shows them anyway).
    if (line.what == command_line::action::list) {
        std::vector<pattern_arg> patterns;
        for (const auto& arg : line.arguments) patterns.push_back({arg.text, arg.pattern && arg.host_name});
        return list_attributes(patterns, line.recursive);
    }
    if (line.system_too) _VQ_SEARCH_MASK(0x23 | int21::ATTR_SYSTEM);

    gather(line.arguments);

    // The attribute text is parsed once; each match is taken from the
    // search record as the search found it, in the folder the pattern named.
    const attribute_change change = parse_attribute_change(attribs);
    int21::hold_signals_in_changes();
    int status = 0;
    done_files done;
    for (const auto& pattern : filenames)
        if (!change_matches(pattern, change, line.recursive, status, done)) break;

    int21::con_flush();
    return status;
}

int main(int argc, char** argv) {
    try {
        return setmark(argc, argv);
    } catch (const std::bad_alloc&) {
        int21::tell_out_of_memory(con_stream::err);
        return 1;
    }
}
