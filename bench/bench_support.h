#pragma once
// Timing helpers of the benchmarks: one step timed, and the median of several runs.
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace varudo::bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

template <class F>
double time_ms(F&& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace varudo::bench
