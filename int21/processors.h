#pragma once
// The processors this program may run on (its affinity, where the host
// has one): how many threads a job split across them keeps busy.

#include <cstddef>

namespace int21 {

std::size_t usable_processors();

}  // namespace int21
