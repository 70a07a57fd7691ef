#pragma once
// INT 21h 1Ah, 4Eh and 4Fh: the disk transfer area, find first and find
// next.
//
// A search is an object (search_host.h) that find first makes and find
// next advances; the transfer area's reserved bytes name it, as DOS's did.
// It holds what it found. Its folder stays open, and its match is known by
// the identity the host gave for it; a match that is an entry the folder
// calls a regular file is held open from the moment it is found. The
// caller takes the match as a value (take_match): its name in the folder
// searched, never read as a DOS path, so "c:x.ntx" is that file and not
// x.ntx on drive C; its identity; and what the search holds of it (the
// open file, its first block, its stat and stored value), so that the
// first open, the first read and the first get of its attributes cost no
// further call.

#include "attribute_word.h"
#include "host_file.h"
#include "host_limits.h"
#include "host_result.h"
#include "opened_file.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace int21 {

// Host names are up to 255 bytes; DOS's 13-byte name field would cut them.
inline constexpr std::size_t DTA_NAME_SIZE = HOST_NAME_ROOM;

#pragma pack(push, 1)
struct dos_dta {
    std::uint8_t reserved[21];  // the search in progress (its serial number)
    std::uint8_t attr;
    std::uint16_t time;         // hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t date;         // (year - 1980) << 9 | month << 5 | day
    std::uint32_t size;         // capped at 0xFFFFFFFF
    char name[DTA_NAME_SIZE];   // host name, case kept, NUL-terminated
};
#pragma pack(pop)
static_assert(offsetof(dos_dta, attr) == 21 && offsetof(dos_dta, name) == 30);

// INT 21h 1Ah.
void set_dta(dos_dta* dta);

// INT 21h 4Eh: the first regular file matching the last component of
// `pattern` in the folder its other components name, into the transfer
// area. Hidden and system files match only when `mask` names their bit.
// Matches come without regard to case, in byte order among names that fold
// alike (name_before). A last component without wildcards names one file:
// its exact spelling when a file or link has it (looked up, the folder not
// read), else the first file equal to it without regard to case (a link
// only when no file is). A last component that starts with a drive
// (sub\d:*.ntx) is searched on that drive, in its current directory, once
// the folder before it is found. ENOENT when nothing matches. With
// `read_heads`, the first block of each match is read as the match is
// looked at, for the first open to take over; on Linux, in a folder of many
// matches, those looks are made ahead of their turn on a few threads
// (linux/read_ahead.h), which changes nothing the caller sees. Without
// `dates` the record's date and time stay 0: the local time of each match
// is not worked out (nor the host's time zone read) for a caller that
// never shows it.
status find_first(std::string_view pattern, attr_word mask, bool read_heads = false, bool dates = true);
// The patterns of the searches to come, in the order find first will be
// given them (a Linux addition for names given one per argument): those
// that are names without wildcards, drive or folder are looked up ahead,
// in the current directory as the drive table stands now, on a few
// threads when there are many. A find first of such a name in that very
// folder, with this mask and the link rule that follows it, then takes the
// look made ahead instead of making it, which changes nothing the caller
// sees. Another plan, or DOSUTILS_READ_AHEAD=0, ends it. (A host that
// reads nothing ahead, as Windows, does nothing here.)
void plan_searches(const std::vector<std::string_view>& patterns, attr_word mask, bool read_heads);
// Whether a command-line argument names an existing file, folder or link,
// as the shell names them (from the working directory, nothing read as
// DOS text): such an argument is a pattern, whatever its first character.
bool names_host_entry(std::string_view arg);
// A command-line argument that names an existing file or folder (as the
// shell expanded it, from the working directory) whose DOS reading would
// name another or more: one that holds a backslash, a colon, a wildcard or
// a ".." step, or an absolute host path. Such a name is searched as the
// host name it is (find_first_host), never as a DOS path, drive or
// wildcard. (Never so on Windows, whose command line no shell expands.)
bool is_host_name(std::string_view arg);
// The find first of such a name: its folder by the host path before its
// last slash (from the working directory, each name as the host gives it,
// ".." the host's, links followed only as the rule for links says), and
// in it the name as spelled, never another spelling. The match's DOS path
// is its folder's below the drive that holds it.
status find_first_host(std::string_view path, attr_word mask, bool read_heads = false);
// Why the last find first found nothing, when the cause is one DOS could
// not have had: a folder that cannot be read or entered (EACCES, EMFILE,
// EIO ...), no memory left for its names (ENOMEM), a drive that is not
// there (ENODEV), a link on the way that is not followed (LINK_REFUSED).
// `error` is 0 when nothing matched, or the folder named is not there.
// `folder` names the folder as the user typed it (its DOS path when the
// pattern names no folder beyond its drive), the drive ("E:"), or the link
// (as typed up to it).
struct search_failure {
    int error = 0;
    std::string folder;
};
search_failure last_search_failure();
// INT 21h 4Fh: the next match of the search whose record is in the
// transfer area. ENOENT when there are no more.
status find_next();

// The match in hand as a full DOS path: the drive, the folder searched
// from the drive's root and the name, all as the host spells them
// (C:\DATA\SUB\IN.TXT, also for the pattern sub/*.txt). Empty when there
// is no match.
std::string match_dos_path();
// The same as a host path, from the host's root.
std::string match_host_path();

// The attribute word of the match in hand, from the stat and stored value
// the search read, derived as the attribute service derives it; whether the
// stored value is in a form that is neither the text form nor Samba's (the
// word then comes from the permission bits and the name alone); and whether
// the stored value could not be read at all.
struct match_attributes {
    attr_word word = 0;
    bool unknown_value = false;
    bool unreadable = false;
    bool not_kept = false;  // the file system keeps no DOS attributes: only R, from the write bits
};
match_attributes match_word();

// Tells the match in hand apart from every other match of the run; 0 when
// there is none.
std::uint64_t match_id();
// The file the match in hand is (the host's device and inode, or volume
// and index): two matches of one file, by two patterns or two names, give
// the same. For a link not followed, the link's own.
struct file_key {
    std::uint64_t volume = 0, index = 0;
    auto operator<=>(const file_key&) const = default;
};
file_key match_file();

class search;

// The match in hand, as the caller holds it. `fd` is what the search held
// open (for reading, not following links): the first open and the first
// get of attributes take it; once taken, the name is looked at anew.
struct found_match {
    std::uint64_t id = 0;   // match_id() of the search that found it; 0: none
    host_ref dir_fd = NO_REF;  // the folder searched, while the search lasts
    std::string name;       // the host name in that folder
    file_facts st {};       // what the search's look said of it
    host_handle fd;         // the file, held open by the search (may be empty)
    bool path_only = false; // fd is an O_PATH descriptor
    bool checked = false;   // the name was looked at again and still leads to fd
    bool link = false;      // a link the search does not follow, or one put in its place
    bool followed = false;  // reached through a link the pattern named
    result<stored_value> value = stored_value{};  // what the search read of the stored value
    bool value_current = true;  // nothing has been written to the file since that read
    first_block head;       // the first block the search read of it, taken with fd
    std::weak_ptr<search> from;  // the search that found it, while it lasts
};
// The match of the search whose record is `record`, taking over what the
// search holds of it. An empty match (id 0) when the record's search has
// none in hand. With `name_only`, what the search holds open (and its first
// block) stays with it and the match is reached by its name alone.
enum class match_take { held, name_only };
found_match take_match(const dos_dta& record, match_take how = match_take::held);
// Opens the match (flags as open_file takes them). Reading only, the file
// the search held is handed over when it is still there, with its first
// block, and goes back to the search when its handle closes. Otherwise the
// name is looked at anew in the folder searched (O_PATH, not following a
// link the search did not follow) and must still lead to the regular file
// that was found, which is only then opened with `flags`: ENOENT when
// another file or a folder has taken its place, ELOOP when a link has (the
// match is then that link: `link`, and match_is_link, say so).
result<opened_file> open_match(found_match& match, int flags);
// The name looked at again, without following a link the search did not
// follow: it must still lead to the file `match` holds (one fstatat), or,
// when the search could not open it, to the regular file found, then held
// by an O_PATH descriptor. The stat is renewed; a change time that moved
// means the stored value is read anew. Errors as open_match.
status check_match(found_match& match);
// The C library's open of the match for reading, as a check: the file the
// search holds open passes as it is; one it could not open is opened by
// open_match now and then held.
status probe_match(found_match& match);
// Whether searches follow symbolic links: always (keylist, which only
// reads), or only when the pattern names the link without wildcards
// (setmark); under either rule only a link the host's rule for links
// follows (links.h: its owner is the user or root). A link a search does
// not follow is still offered, as a match that match_is_link tells apart
// and that nothing opens.
enum class link_rule { follow, named_only };
void set_link_rule(link_rule rule);
bool match_is_link();
// Whether the match in hand is a file reached through a link the pattern named.
bool match_followed_link();

// The DOS date and time words of a host time stamp, in local time.
void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time);

}  // namespace int21
