#include "read_ahead.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace int21 {

const read_ahead_plan& read_ahead_config() {
    static const read_ahead_plan plan = [] {
        read_ahead_plan p{};
        if (const char* t = std::getenv("DOSUTILS_RA_TUNE"))  // TEMPORARY tuning
            std::sscanf(t, "%zu,%zu,%zu,%zu", &p.threads, &p.batch, &p.batches_ahead, &p.min_entries);
        return p;
    }();
    return plan;
}

bool read_ahead_enabled() {
    const char* v = std::getenv("DOSUTILS_READ_AHEAD");
    return !(v && std::strcmp(v, "0") == 0);
}

}  // namespace int21
