#pragma once
// INT 21h 4Eh and 4Fh, find first and find next, filling the disk transfer
// area that the caller owns.

#include "dos_attr.h"

#include <cstddef>
#include <cstdint>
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

// Finds the first regular file matching the last component of `pattern`
// in the directory its other components name. Hidden and system files
// match only when `mask` names their bit. Matches come in byte order of
// their names. False when nothing matches or the pattern is bad.
bool find_first(dos_dta& dta, std::string_view pattern, attr_word mask);
// The next match of the search most recently begun into `dta`.
bool find_next(dos_dta& dta);

// The DOS date and time words of a host time stamp, in local time.
void dos_date_time(long long seconds, std::uint16_t& date, std::uint16_t& time);

}  // namespace int21
