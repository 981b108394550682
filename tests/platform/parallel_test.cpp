// Work cut into row spans: a large picture's rows go to several threads, except on a thread
// that asked for its spans to stay with it (work in the background).
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "platform/parallel.h"

namespace varudo {
namespace {

// The threads that ran the spans of a picture of 4000 x 4000 pixels, and the rows they covered.
std::set<std::thread::id> threads_of_spans(long long* rows_covered) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    *rows_covered = 0;
    run_row_spans(4000, 4000, [&](long long from, long long to) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        *rows_covered += to - from;
    });
    return threads;
}

TEST(RowSpans, StayOnTheThreadThatAskedAndCoverEveryRowEitherWay) {
    long long rows = 0;
    {
        const RowSpansStayHere here;
        const std::set<std::thread::id> threads = threads_of_spans(&rows);
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(rows, 4000);
    }
    // Asked for on this thread only, and only while the guard lives.
    std::thread([] {
        long long other_rows = 0;
        const std::set<std::thread::id> threads = threads_of_spans(&other_rows);
        EXPECT_EQ(other_rows, 4000);
        if (usable_cores() > 1) EXPECT_GT(threads.size(), 1u);
    }).join();
    const std::set<std::thread::id> threads = threads_of_spans(&rows);
    EXPECT_EQ(rows, 4000);
    if (usable_cores() > 1) EXPECT_GT(threads.size(), 1u);
}

}  // namespace
}  // namespace varudo
