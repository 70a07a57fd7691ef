#include "processors.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace int21 {

std::size_t usable_processors() {
    // Asked once a run: every index a check splits asks again.
    static const std::size_t count = [] {
        DWORD_PTR process = 0, system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
            return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
        unsigned n = std::thread::hardware_concurrency();
        return static_cast<std::size_t>(n ? n : 1);
    }();
    return count;
}

}  // namespace int21
