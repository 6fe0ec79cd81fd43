// The clock and the median the benchmarks share.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace quillory::bench {

// Monotonic seconds.
inline double seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace quillory::bench
