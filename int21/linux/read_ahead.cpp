#include "read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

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

read_ahead_plan plan_for_waiting(read_ahead_plan plan) {
    // Measured over sshfs (bench/run.sh): 16 looks in flight beat 4 by a
    // third on 5 processors; batches of 8 keep 16 threads busy within a
    // window of 192 files.
    plan.threads = 16;
    plan.batch = 8;
    plan.batches_ahead = 24;
    plan.min_entries = 16;
    return plan;
}

bool calls_wait(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFE534D42:  // SMB2
    case 0xFF534D42:  // CIFS
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
        return true;
    default:
        return false;
    }
}

namespace {

rlim_t descriptor_limit() {
    static const rlim_t limit = [] {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0) return RLIM_INFINITY;
        return r.rlim_cur;
    }();
    return limit;
}

read_ahead_plan made(read_ahead_plan p, bool waiting) {
    if (waiting) {
        p = plan_for_waiting(p);
    } else {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            p = plan_for_processors(p, static_cast<std::size_t>(CPU_COUNT(&set)));
    }
    rlim_t limit = descriptor_limit();
    return limit == RLIM_INFINITY ? p : plan_for_descriptors(p, limit);
}

}  // namespace

const read_ahead_plan& read_ahead_config() {
    static const read_ahead_plan plan = made({}, false);
    return plan;
}

const read_ahead_plan& read_ahead_config_for(int fd) {
    if (!calls_wait(fd)) return read_ahead_config();
    static const read_ahead_plan plan = made({}, true);
    return plan;
}

// The plans before a low limit of descriptors makes their windows
// smaller: worked out without asking the host, so that a search too small
// for threads costs no call for them.
std::size_t names_kept() { return std::max(read_ahead_plan{}.kept(), plan_for_waiting({}).kept()); }

void make_room_for(const read_ahead_plan& plan, int any_fd) {
    static std::size_t room = 0;
    // The descriptors open now are few: a margin over the window covers them.
    std::size_t want = plan.held() + 64;
    rlim_t limit = descriptor_limit();
    if (limit != RLIM_INFINITY && want >= limit) want = static_cast<std::size_t>(limit) - 1;
    if (want <= room) return;
    int fd = fcntl(any_fd, F_DUPFD_CLOEXEC, static_cast<int>(want));
    if (fd < 0) return;
    close(fd);
    room = want;
}

bool read_ahead_enabled() {
    const char* v = std::getenv("DOSUTILS_READ_AHEAD");
    return !(v && std::strcmp(v, "0") == 0);
}

}  // namespace int21
