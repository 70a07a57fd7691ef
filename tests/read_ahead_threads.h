#pragma once
// What the read-ahead tests look at: its window, and its threads, known by
// their name.

#include "read_ahead.h"

#include <cstddef>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testsupport {

inline std::size_t window() {
    const auto& plan = int21::read_ahead_config();
    return plan.batch * plan.batches_ahead;
}

// Threads of this process that read ahead.
inline int thread_count() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // A thread that ended since the folder was read has no name left.
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string comm;
        if (std::getline(f, comm) && comm == int21::THREAD_NAME) ++n;
    }
    closedir(d);
    return n;
}

// The host takes a joined thread out of the process a moment after the
// join returns: the count is read until it is down to `n`, for at most a
// few seconds.
inline int threads_down_to(int n) {
    int now = thread_count();
    for (int i = 0; i < 500 && now > n; ++i) {
        usleep(10000);
        now = thread_count();
    }
    return now;
}

}  // namespace testsupport
