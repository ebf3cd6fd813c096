// The pool for blocking work on its own: it grows while jobs wait, keeps to its ceiling, lets idle
// threads go, and reports a thread the system refuses.

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

#include "sync-engine/runtime/BlockingPool.h"
#include "sync-engine/runtime/EngineThreads.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using namespace std::chrono_literals;

TEST(BlockingPool, GrowsWhileJobsWaitAndLetsIdleThreadsGo) {
    // Four jobs that can only end together need four threads at once. They are held until the threads
    // are counted: a loaded machine may take longer than the idle time between a job's end and the count.
    constexpr int jobs = 4;
    std::latch together(jobs);
    std::latch counted(1);
    std::atomic<int> named{0};
    std::atomic<int> met{0};
    std::atomic<int> done{0};
    BlockingPool pool({.maxThreads = 64, .idleTime = 30ms});
    for (int i = 0; i < jobs; ++i)
        pool.submit([&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string(name) == ENGINE_THREAD_NAME && onBlockingPoolThread() && !onEngineWorker()) ++named;
            together.arrive_and_wait();
            ++met;
            counted.wait();
            ++done;
        });
    EXPECT_TRUE(eventually([&] { return met == jobs; }));
    EXPECT_EQ(named, jobs);
    EXPECT_EQ(pool.threadCount(), static_cast<std::size_t>(jobs));
    counted.count_down();
    ASSERT_TRUE(eventually([&] { return done == jobs; }));

    // Idle threads end; a later job starts one again.
    EXPECT_TRUE(eventually([&] { return pool.threadCount() == 0; }));
    std::atomic<bool> ran{false};
    pool.submit([&] { ran = true; });
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(BlockingPool, KeepsToItsCeilingAndRunsEveryJob) {
    BlockingPool pool({.maxThreads = 2, .idleTime = 10s});
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    constexpr int jobs = 12;
    for (int i = 0; i < jobs; ++i)
        pool.submit([&] {
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(2ms);
            --running;
            ++done;
        });
    EXPECT_TRUE(eventually([&] { return done == jobs; }));
    EXPECT_LE(most, 2);
    EXPECT_LE(pool.threadCount(), 2u);
}

TEST(BlockingPool, AThreadTheSystemRefuses) {
    BlockingPool pool({.maxThreads = 8, .idleTime = 10s});
    setThreadStartFaultForTests([](EngineThreadRole) { return EAGAIN; });
    // With no thread at all, nothing could run the job: the caller hears of it.
    try {
        pool.submit([] {});
        ADD_FAILURE() << "the job was taken";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EAGAIN);
    }
    setThreadStartFaultForTests(nullptr);

    // With a busy thread, the job waits for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.submit([released] { released.wait(); });
    setThreadStartFaultForTests([](EngineThreadRole) { return EAGAIN; });
    std::atomic<bool> ran{false};
    EXPECT_NO_THROW(pool.submit([&] { ran = true; }));
    setThreadStartFaultForTests(nullptr);
    release.set_value();
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(BlockingPool, EndingThePoolRunsTheJobsHandedIn) {
    std::atomic<int> done{0};
    {
        BlockingPool pool({.maxThreads = 1, .idleTime = 10s});
        for (int i = 0; i < 5; ++i)
            pool.submit([&] {
                std::this_thread::sleep_for(1ms);
                ++done;
            });
    }
    EXPECT_EQ(done, 5);
}
