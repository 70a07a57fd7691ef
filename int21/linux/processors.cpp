#include "processors.h"

#include <sched.h>

#include <thread>

namespace int21 {

std::size_t usable_processors() {
    // Asked once a run: every index a check splits asks again.
    static const std::size_t count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return static_cast<std::size_t>(CPU_COUNT(&set));
        unsigned n = std::thread::hardware_concurrency();
        return static_cast<std::size_t>(n ? n : 1);
    }();
    return count;
}

}  // namespace int21
