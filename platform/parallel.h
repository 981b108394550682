#pragma once
// Work cut into parts that run side by side on the cores the process may use.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace varudo {

// The cores this process may run on (its CPU affinity, which a launcher or a container may
// have narrowed), at least 1.
int usable_cores();

// Runs part(0) .. part(n - 1) side by side, part 0 on the calling thread; true when every
// part succeeded. A part that throws (out of memory) fails; parts whose thread cannot be
// started run here after it.
template <typename Part>
bool run_parts(int n, Part part) {
    std::vector<std::atomic<bool>> ok(size_t(std::max(n, 0)));
    auto task = [&](int i) {
        try {
            ok[size_t(i)] = part(i);
        } catch (...) {
            ok[size_t(i)] = false;
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    try {
        for (; started < n; ++started) threads.emplace_back(task, started);
    } catch (...) {}
    if (n > 0) task(0);
    for (int i = started; i < n; ++i) task(i);
    for (auto& t : threads) t.join();
    return std::all_of(ok.begin(), ok.end(), [](const std::atomic<bool>& b) { return b.load(); });
}

// Rows [0, rows) of a picture of `pixels_per_row` pixels in even spans, span(first, end)
// each, side by side: one span per million pixels or so, at most one per usable core and
// never more than 8, so that small pictures stay on the calling thread.
template <typename Span>
void run_row_spans(long long rows, long long pixels_per_row, Span span) {
    if (rows <= 0) return;
    const long long pixels = rows * std::max(pixels_per_row, 1LL);
    const int parts = int(std::clamp<long long>(std::min(pixels >> 20, rows), 1, std::min(usable_cores(), 8)));
    run_parts(parts, [&](int i) {
        span(rows * i / parts, rows * (i + 1) / parts);
        return true;
    });
}

}  // namespace varudo
