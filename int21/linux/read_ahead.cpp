#include "read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>

namespace int21 {

read_ahead_plan plan_for_descriptors(read_ahead_plan plan, rlim_t limit) {
    const std::size_t room = limit / 4;
    auto held = [&] { return (plan.batches_ahead + 2) * plan.batch; };
    while (plan.batches_ahead > 2 && held() > room) --plan.batches_ahead;
    if (held() > room) plan.threads = 0;
    return plan;
}

read_ahead_plan plan_for_processors(read_ahead_plan plan, std::size_t processors) {
    if (processors > 0) plan.threads = std::clamp<std::size_t>(processors - 1, 1, plan.threads);
    return plan;
}

const read_ahead_plan& read_ahead_config() {
    static const read_ahead_plan plan = [] {
        read_ahead_plan p{};
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) p = plan_for_processors(p, static_cast<std::size_t>(CPU_COUNT(&set)));
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return p;
        return plan_for_descriptors(p, r.rlim_cur);
    }();
    return plan;
}

bool read_ahead_enabled() {
    const char* v = std::getenv("DOSUTILS_READ_AHEAD");
    return !(v && std::strcmp(v, "0") == 0);
}

}  // namespace int21
