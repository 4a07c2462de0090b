// Counts every operator new of the benchmark that links allocation_count.cpp, so a benchmark can
// report the allocations a step makes.
#pragma once

#include <cstdint>

namespace lumora::bench {

// Allocations made so far in this process.
std::int64_t AllocationCount();

}  // namespace lumora::bench
