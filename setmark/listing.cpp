#include "listing.h"

#include "console.h"
#include "dos_path.h"
#include "folder_walk.h"
#include "program.h"
#include "search.h"

#include <set>

using namespace int21;

// The listing finds what setmark's own search never offers: its build of
// the DOS services searches with mask 23h, which leaves system files out.
// Here, and nowhere else in setmark, the host layer's search is asked with
// the system bit too, so that such files can be seen (and found again with
// Samba or setfattr, whose changes setmark cannot reach).
static constexpr attr_word LIST_MASK = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// "ASHR": each letter in its column, a blank where the bit is clear; then
// "?" when the stored value is in a form the attribute service does not
// know, so that the letters come from the permission bits and name alone.
// The word is the one the search read and derived as the attribute service
// derives it, so no file is looked at twice.
static void print_line(const match_attributes& r, const std::string& path) {
    char columns[] = "     ";
    if (r.word & ATTR_ARCHIVE) columns[0] = 'A';
    if (r.word & ATTR_SYSTEM) columns[1] = 'S';
    if (r.word & ATTR_HIDDEN) columns[2] = 'H';
    if (r.word & ATTR_READONLY) columns[3] = 'R';
    if (r.unknown_value) columns[4] = '?';
    con_printf(con_stream::out, "%s %s\n", columns, path.c_str());
}

// The first file listed on a file system that keeps no DOS attributes.
static std::string not_kept_at;

// Lists the matches of the search just begun, each file not listed before.
static void list_matches(int& status, std::set<file_key>& done) {
    do {
        if (!done.insert(match_file()).second) continue;
        auto reading = match_word();
        std::string path = match_dos_path();
        if (match_is_link()) {
            // As a change leaves it: the link is not followed.
            con_printf(con_stream::err, "Link %s not followed\n\n", path.c_str());
            status = 1;
        } else if (!reading.unreadable) {
            print_line(reading, path);
            if (reading.not_kept && not_kept_at.empty()) not_kept_at = path;
        } else {
            con_printf(con_stream::err, "\aError reading attributes of file %s\n\n", path.c_str());
            status = 1;
        }
    } while (find_next());
}

// Lists one pattern (with `recursive`, in its folder and every folder below
// it); false when it matched nothing and nothing was said of why.
static bool list_pattern(const pattern_arg& pattern, bool recursive, int& status, std::set<file_key>& done) {
    dos_dta dta{};
    set_dta(&dta);
    set_link_rule(link_rule::named_only);
    std::size_t cut = last_component_start(pattern.text);
    std::string dir = pattern.text.substr(0, cut), name = pattern.text.substr(cut);
    if (name.size() >= 2 && name[1] == ':') {
        dir = name.substr(0, 2);
        name.erase(0, 2);
    }
    if (!recursive || pattern.host_name || !walk_first(dir, LIST_MASK)) {
        if (!(pattern.host_name ? find_first_host(pattern.text, LIST_MASK) : find_first(pattern.text, LIST_MASK)))
            return false;
        list_matches(status, done);
        return true;
    }
    bool matched = false, told = false;
    for (bool first = true;; first = false) {
        if (!first) {
            walk_step step = walk_next();
            if (step == walk_step::end) break;
            if (step == walk_step::unreadable) {
                told_walk_failure(con_stream::err);
                status = 1;
                told = true;
                continue;
            }
        }
        if (!find_first_walked(name, LIST_MASK)) {
            if (told_search_failure(con_stream::err)) status = 1, told = true;
            continue;
        }
        matched = true;
        list_matches(status, done);
    }
    return matched || told;
}

int list_attributes(const std::vector<pattern_arg>& patterns, bool recursive) {
    const std::vector<pattern_arg> all = {{"*.*", false}};
    int status = 0;
    std::set<file_key> done;
    for (const auto& pattern : patterns.empty() ? all : patterns) {
        if (list_pattern(pattern, recursive, status, done)) continue;
        if (!told_search_failure(con_stream::err))
            con_printf(con_stream::err, "\aNo matching files found:  %s\n\n", pattern.text.c_str());
        status = 1;
    }
    // Said once, after the listing: R comes from the write bits there, and
    // the other letters cannot be set.
    if (!not_kept_at.empty())
        con_printf(con_stream::err,
                   "The file system of %s keeps no DOS attributes: R is shown from the write bits, A, H and S are "
                   "not kept there\n\n",
                   not_kept_at.c_str());
    con_finish();
    return status;
}
