/*
 * Sizes the read-ahead plan to the process's limit on open descriptors, once per run, and reads
 * the environment switch that turns it off.
 */
#include "read_ahead.h"

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace int21 {

read_ahead_plan plan_for_descriptors(read_ahead_plan plan, rlim_t limit) {
    // A quarter of the limit: 1024 leaves room for 256.
    const std::size_t room = limit / 4;
    auto held = [&] { return (plan.batches_ahead + 2) * plan.batch; };
    while (plan.batches_ahead > 2 && held() > room) --plan.batches_ahead;
    // Still too many at the shortest allowed queue, so no threads.
    if (held() > room) plan.threads = 0;
    return plan;
}

const read_ahead_plan& read_ahead_config() {
    static const read_ahead_plan plan = [] {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return read_ahead_plan{};
        return plan_for_descriptors(read_ahead_plan{}, r.rlim_cur);
    }();
    return plan;
}

bool read_ahead_enabled() {
    // Only exactly "0" turns it off; unset or empty leaves it on.
    const char* v = std::getenv("DOSUTILS_READ_AHEAD");
    return !(v && std::strcmp(v, "0") == 0);
}

}  // namespace int21
