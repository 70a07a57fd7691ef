#include "close_batch.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// close_range came with Linux 5.9, under one number on every architecture.
#ifndef SYS_close_range
#define SYS_close_range 436
#endif

namespace int21 {
namespace {

// The highest descriptor the batch may keep: well below the process's
// limit (asked once; a limit that changes later is not seen), and none
// kept under a small limit.
int highest_kept() {
    static const int highest = [] {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur < 4 * close_batch::BATCH_MAX) return -1;
        rlim_t limit = r.rlim_cur == RLIM_INFINITY || r.rlim_cur > (1u << 20) ? (1u << 20) : r.rlim_cur;
        return static_cast<int>(limit) - 2 * close_batch::BATCH_MAX;
    }();
    return highest;
}

void close_run(int first, int last) {
    if (first == last || syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) != 0)
        for (int fd = first; fd <= last; ++fd) ::close(fd);
}

}  // namespace

void close_batch::add(int fd) {
    if (fd < 0) return;
    if (fd > highest_kept()) {
        ::close(fd);
        return;
    }
    fds_[count_++] = fd;
    if (count_ == BATCH_MAX) flush();
}

void close_batch::flush() {
    std::sort(fds_, fds_ + count_);
    for (int i = 0; i < count_;) {
        int j = i;
        while (j + 1 < count_ && fds_[j + 1] == fds_[j] + 1) ++j;
        close_run(fds_[i], fds_[j]);
        i = j + 1;
    }
    count_ = 0;
}

}  // namespace int21
