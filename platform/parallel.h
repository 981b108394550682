#pragma once
// Work cut into parts that run side by side on the cores the process may use.
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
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

namespace detail {
inline thread_local bool spans_stay_here = false;
}

// While one lives, the row spans its thread runs all stay on that thread: for work done in
// the background, which is not to take every core from what the user waits for.
class RowSpansStayHere {
public:
    RowSpansStayHere() : before_(std::exchange(detail::spans_stay_here, true)) {}
    ~RowSpansStayHere() { detail::spans_stay_here = before_; }
    RowSpansStayHere(const RowSpansStayHere&) = delete;
    RowSpansStayHere& operator=(const RowSpansStayHere&) = delete;

private:
    bool before_;
};

// Rows [0, rows) of a picture of `pixels_per_row` pixels in even spans, span(first, end)
// each, side by side: one span per million pixels or so, at most one per usable core and
// never more than 8, so that small pictures stay on the calling thread.
template <typename Span>
void run_row_spans(long long rows, long long pixels_per_row, Span span) {
    if (rows <= 0) return;
    const long long pixels = rows * std::max(pixels_per_row, 1LL);
    const int most = detail::spans_stay_here ? 1 : std::min(usable_cores(), 8);
    const int parts = int(std::clamp<long long>(std::min(pixels >> 20, rows), 1, most));
    run_parts(parts, [&](int i) {
        span(rows * i / parts, rows * (i + 1) / parts);
        return true;
    });
}

}  // namespace varudo
