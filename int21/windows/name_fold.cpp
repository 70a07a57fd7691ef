// Names compared without regard to case as Windows file systems compare
// them: each UTF-16 code unit upper-cased by the system's own upper-case
// table (LCMapStringEx with the invariant locale and LCMAP_UPPERCASE, the
// simple one-to-one mapping that NTFS and FAT apply to names and
// CompareStringOrdinal applies when it ignores case; no locale's rules, no
// Turkish dotless i, nothing beyond the basic plane folded). The key is that
// upper-case form with A-Z then written as a-z, so that names made of ASCII
// come in the same order as on Linux.

#include "name_fold_host.h"

#include "ascii_case.h"

#include <windows.h>

namespace int21 {
namespace {

// The code points upper-cased in place through the system's table.
void upper_case(std::u32string& points) {
    std::u16string units;
    units.reserve(points.size());
    for (char32_t c : points)
        // Only the basic plane has case in the file system's table; a pair
        // of surrogates stands for itself.
        units += c < 0x10000 ? static_cast<char16_t>(c) : u'\0';
    std::u16string upper(units.size(), u'\0');
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<LPCWSTR>(units.data()),
                          static_cast<int>(units.size()), reinterpret_cast<LPWSTR>(upper.data()),
                          static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (n != static_cast<int>(units.size())) {
        // The mapping keeps the length; should the system refuse, A-Z alone.
        for (char32_t& c : points) c = ascii_upper(c);
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] < 0x10000) points[i] = upper[i];
}

}  // namespace

void fold_case(std::u32string& points) {
    upper_case(points);
    for (char32_t& c : points) c = ascii_lower(c);
}

}  // namespace int21
