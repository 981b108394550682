// The virtual test devices stop their sending thread by cancelling it asynchronously, at any
// instruction, and the thread may be formatting a broken-pipe error with strerror() just then.
// Whatever strerror() takes in a test process must not stay taken after that, or the process
// hangs at exit when a library's destructor frees its locale.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

namespace varudo::test {
namespace {

std::atomic<long> calls{0};

void* format_errors(void*) {
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    for (;;) {
        const char* volatile text = strerror(EPIPE);
        (void)text;
        calls.fetch_add(1, std::memory_order_relaxed);
    }
    return nullptr;
}

TEST(CancelledSender, StrerrorLeavesNoLockTaken) {
    EXPECT_STREQ(strerror(EPIPE), "Broken pipe");
    EXPECT_STREQ(strerror(-1), "Unknown error -1");

    const std::string locale = setlocale(LC_ALL, nullptr);
    for (int i = 0; i < 200; ++i) {
        calls = 0;
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, format_errors, nullptr), 0);
        // Cancelled while it is busy formatting, as the devices' thread is.
        while (calls.load(std::memory_order_relaxed) < 100) {}
        ASSERT_EQ(pthread_cancel(thread), 0);
        void* result = nullptr;
        ASSERT_EQ(pthread_join(thread, &result), 0);
        EXPECT_EQ(result, PTHREAD_CANCELED);
    }
    // Setting the locale takes its lock for writing: it returns only when no cancelled thread
    // kept the lock.
    EXPECT_NE(setlocale(LC_ALL, locale.c_str()), nullptr);
}

}  // namespace
}  // namespace varudo::test
