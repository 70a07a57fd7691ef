#include "read_ahead.h"

#include <cstdlib>
#include <cstring>

namespace int21 {

const read_ahead_plan& read_ahead_config() {
    static const read_ahead_plan plan{};
    return plan;
}

bool read_ahead_enabled() {
    const char* v = std::getenv("DOSUTILS_READ_AHEAD");
    return !(v && std::strcmp(v, "0") == 0);
}

}  // namespace int21
