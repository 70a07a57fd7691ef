#pragma once
// INT 21h 1Ah, 4Eh and 4Fh: the disk transfer area, find first and find
// next.
//
// A search holds what it found. Its folder stays open, and its match is
// known by the device and inode the host gave for it; a match that is an
// entry the directory calls a regular file is held open from the moment it
// is found, so that the first open of it costs no further lookup. The
// match is reached through the pointer the search left in the transfer
// area's name field (see is_match): as a name in the folder searched, never
// read as a DOS path, so "c:x.ntx" is that file and not x.ntx on drive C.

#include "dos_attr.h"
#include "host_result.h"
#include "opened_file.h"
#include "xattr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace int21 {

// Host names are up to 255 bytes; DOS's 13-byte name field would cut them.
inline constexpr std::size_t DTA_NAME_SIZE = 256;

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
// read), else the first file equal to it without regard to case. ENOENT
// when nothing matches. With `read_heads`, the first block of each match is
// read as the match is looked at, for the first open to take over; in a
// folder of many matches those looks are made ahead of their turn on a few
// threads (read_ahead.h), which changes nothing the caller sees.
status find_first(std::string_view pattern, attr_word mask, bool read_heads = false);
// Why the last find first found nothing, when the cause is one DOS could
// not have had: a folder that cannot be read (EACCES, EMFILE, EIO ...), or
// no memory left for its names (ENOMEM). `error` is 0 when nothing
// matched, or the folder named is not there. `folder` is the folder's DOS
// path, as the host spells its names.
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
};
match_attributes match_word();

// True when `path` is the name field of the transfer area while its search
// has a match in hand.
bool is_match(std::string_view path);
// Tells the match in hand apart from every other match of the run; 0 when
// there is none.
std::uint64_t match_id();
// Opens the match in hand (flags as open_file takes them). With `take`,
// the descriptor the search holds is handed over when it has one and
// reading only is asked. Otherwise the name is looked at anew in the
// folder searched (O_PATH, not following a link the search did not
// follow) and must still lead to the regular file that was found, which is
// only then opened with `flags`: ENOENT when another file or a folder has
// taken its place, ELOOP when a link has (the match is then that link:
// match_is_link says so).
result<opened_file> open_match(int flags, bool take);

// Whether searches follow symbolic links: always (keylist, which only
// reads), or only when the pattern names the link without wildcards
// (setmark). A link a search does not follow is still offered, as a match
// that match_is_link tells apart and that nothing opens.
enum class link_rule { follow, named_only };
void set_link_rule(link_rule rule);
bool match_is_link();
// Whether the match in hand is a file reached through a link the pattern named.
bool match_followed_link();

// The stored value the search read for the match in hand, when `now`, a
// fresh stat of it, shows the same file with the same change time and
// mode: nothing has been written to it since. Null otherwise.
const stored_value* match_value_unchanged(const struct stat& now);

// The DOS date and time words of a host time stamp, in local time.
void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time);

}  // namespace int21
