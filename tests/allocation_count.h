#pragma once
// Counts the allocations of a test program (operator new is replaced in
// allocation_count.cpp, linked into that program): between start() and
// stop(), every call.

namespace testsupport::allocation_count {
void start();
// The allocations since start().
long stop();
}  // namespace testsupport::allocation_count
