// Tasks and blocking jobs on the engine runtime: where they run, how they fail, and their join handles
// polled from outside or awaited by another task.

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "sync-engine/runtime/EngineThreads.h"
#include "sync-engine/runtime/Spawn.h"
#include "sync-engine/runtime/TaskFailure.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using namespace std::chrono_literals;

namespace {

// The exception is made inside the task: an exception object shared across threads is counted by
// libstdc++ in code the thread sanitizer does not see, which it reports as a race.
asio::awaitable<int> throwing(std::string text) {
    if (text.empty()) throw 5;
    throw std::runtime_error(text);
    co_return 0;
}

asio::awaitable<int> value(int v) { co_return v; }

// Waits on a blocking job until `gate` opens, so the task ends only when the test says so.
asio::awaitable<int> gated(std::shared_future<void> gate, std::atomic<bool>* ended) {
    auto job = spawnBlocking([gate] { gate.wait(); });
    auto joined = co_await job.join();
    if (ended) *ended = true;
    co_return joined ? 7 : -1;
}

// Records where and how often a waker is called.
struct WakerLog {
    std::atomic<int> calls{0};
    std::atomic<bool> onWorker{false};
    std::atomic<bool> onPollingThread{false};
    std::thread::id poller = std::this_thread::get_id();

    Waker waker() {
        return [this] {
            onWorker = onEngineWorker();
            onPollingThread = std::this_thread::get_id() == poller;
            ++calls;
        };
    }
};


}  // namespace

TEST(TaskFailure, TextsNameTheTaskAndQuoteItsFailure) {
    const struct {
        const char* name;
        std::exception_ptr failure;
        std::string expected;
    } cases[] = {
        {"a std::exception", std::make_exception_ptr(std::runtime_error("boom")), R"(task 9 panicked with message "boom")"},
        {"quotes, backslash, line break", std::make_exception_ptr(std::logic_error("say \"hi\" \\ now\nplease")),
         R"(task 9 panicked with message "say \"hi\" \\ now\nplease")"},
        {"tab, return, NUL, escape, delete, C1",
         std::make_exception_ptr(std::string("a\tb\rc\0d\x1b" "e\x7f" "f\xc2\x85g", 14)),
         R"(task 9 panicked with message "a\tb\rc\0d\u{1b}e\u{7f}f\u{85}g")"},
        {"non-ASCII text stays, invalid UTF-8 becomes U+FFFD",
         std::make_exception_ptr(std::runtime_error("caf\xc3\xa9 \xff")),
         "task 9 panicked with message \"caf\xc3\xa9 \xef\xbf\xbd\""},
        {"an empty text", std::make_exception_ptr(std::runtime_error("")), R"(task 9 panicked with message "")"},
        {"a thrown C string", std::make_exception_ptr("plain"), R"(task 9 panicked with message "plain")"},
        {"a thrown std::string", std::make_exception_ptr(std::string("text")), R"(task 9 panicked with message "text")"},
        {"a thrown int", std::make_exception_ptr(3), "task 9 panicked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskFailureText(9, exceptionText(c.failure)), c.expected);
    }
}

TEST(Tasks, AFailingTaskReportsItsOwnIdAndOthersGoOn) {
    auto boom = spawn(throwing("boom"));
    auto number = spawn(throwing(""));
    auto fine = spawn(value(1));
    EXPECT_GT(number.id(), boom.id());
    EXPECT_GT(fine.id(), number.id());

    const auto boomOutcome = waitFor(boom);
    ASSERT_FALSE(boomOutcome.ok());
    EXPECT_EQ(boomOutcome.error(), "task " + std::to_string(boom.id()) + R"( panicked with message "boom")");
    const auto numberOutcome = waitFor(number);
    ASSERT_FALSE(numberOutcome.ok());
    EXPECT_EQ(numberOutcome.error(), "task " + std::to_string(number.id()) + " panicked");
    const auto fineOutcome = waitFor(fine);
    ASSERT_TRUE(fineOutcome.ok());
    EXPECT_EQ(*fineOutcome, 1);

    // The workers survived both failures.
    auto after = spawn(value(2));
    EXPECT_EQ(*waitFor(after), 2);
}

TEST(Tasks, BlockingJobsRunOffTheWorkersAndLeaveTimersOnTime) {
    // More sleeping jobs than workers: had any of them taken a worker, the timer task could not fire
    // and open their gate, and they would sleep to their limit instead.
    constexpr int jobs = EngineRuntime::WORKER_THREADS + 2;
    auto timerFired = std::make_shared<std::promise<void>>();
    std::shared_future<void> fired = timerFired->get_future().share();
    std::atomic<int> onWorker{0};
    std::atomic<int> onPool{0};
    std::vector<JoinHandle<bool>> sleepers;
    for (int i = 0; i < jobs; ++i)
        sleepers.push_back(spawnBlocking([&, fired] {
            onWorker += onEngineWorker() ? 1 : 0;
            onPool += onBlockingPoolThread() ? 1 : 0;
            return fired.wait_for(1s) == std::future_status::ready;
        }));
    ASSERT_TRUE(eventually([&] { return onPool + onWorker == jobs; }));

    auto timer = spawn([](std::shared_ptr<std::promise<void>> done) -> asio::awaitable<bool> {
        const bool worker = onEngineWorker();
        asio::steady_timer tick(co_await asio::this_coro::executor, 10ms);
        co_await tick.async_wait(asio::use_awaitable);
        done->set_value();
        co_return worker && onEngineWorker();
    }(timerFired));

    EXPECT_TRUE(*waitFor(timer)) << "the timer task ran off the workers";
    for (auto& sleeper : sleepers) EXPECT_TRUE(*waitFor(sleeper)) << "a job slept through the timer";
    EXPECT_EQ(onWorker, 0);
    EXPECT_EQ(onPool, jobs);
}

TEST(JoinHandles, PolledFromOutsideTheRuntime) {
    // Ended before the poll: ready at once, the waker never called.
    {
        auto task = spawn(value(3));
        ASSERT_TRUE(eventually([&] { return task.finished(); }));
        WakerLog log;
        auto outcome = task.poll(log.waker());
        ASSERT_TRUE(outcome.isReady());
        EXPECT_EQ(*outcome.take(), 3);
        EXPECT_EQ(log.calls, 0);
    }
    // Still running: pending; the worker that ends the task calls the waker once; then ready.
    {
        std::promise<void> open;
        auto task = spawn(gated(open.get_future().share(), nullptr));
        WakerLog log;
        EXPECT_FALSE(task.poll(log.waker()).isReady());
        open.set_value();
        ASSERT_TRUE(eventually([&] { return log.calls > 0; }));
        EXPECT_TRUE(log.onWorker);
        EXPECT_FALSE(log.onPollingThread);
        auto outcome = task.poll(log.waker());
        ASSERT_TRUE(outcome.isReady());
        EXPECT_EQ(*outcome.take(), 7);
        EXPECT_EQ(log.calls, 1);
    }
    // A second poll replaces the first waker.
    {
        std::promise<void> open;
        auto task = spawn(gated(open.get_future().share(), nullptr));
        WakerLog first;
        WakerLog second;
        EXPECT_FALSE(task.poll(first.waker()).isReady());
        EXPECT_FALSE(task.poll(second.waker()).isReady());
        open.set_value();
        ASSERT_TRUE(eventually([&] { return second.calls > 0; }));
        EXPECT_EQ(first.calls, 0);
        EXPECT_TRUE(task.poll(second.waker()).isReady());
    }
}

TEST(JoinHandles, DroppingAHandleLetsTheTaskRunToItsEnd) {
    std::promise<void> open;
    std::atomic<bool> ended{false};
    WakerLog log;
    {
        auto task = spawn(gated(open.get_future().share(), &ended));
        EXPECT_FALSE(task.poll(log.waker()).isReady());
    }
    open.set_value();
    EXPECT_TRUE(eventually([&] { return ended.load(); }));
    EXPECT_EQ(log.calls, 0) << "the dropped handle's waker was kept";
}

TEST(JoinHandles, ATaskAwaitsAnotherTask) {
    auto outer = spawn([]() -> asio::awaitable<std::string> {
        auto inner = spawn(value(5));
        auto failing = spawn(throwing("inner"));
        const std::uint64_t failingId = failing.id();
        auto got = co_await inner.join();
        auto failed = co_await failing.join();
        const bool resumedOnWorker = onEngineWorker();
        if (!got || *got != 5 || failed.ok() || !resumedOnWorker) co_return "wrong";
        co_return failed.error() == "task " + std::to_string(failingId) + R"( panicked with message "inner")"
                      ? "right"
                      : failed.error();
    }());
    const auto outcome = waitFor(outer);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "right");
}

TEST(JoinHandles, ManyTasksPolledFromSeveralThreads) {
    // For the thread sanitizer: tasks that end while other threads poll them, and handles dropped
    // while their tasks run.
    constexpr int tasks = 400;
    std::vector<JoinHandle<int>> handles;
    for (int i = 0; i < tasks; ++i) {
        handles.push_back(spawn([](int n) -> asio::awaitable<int> {
            auto blocking = spawnBlocking([n] { return n; });
            auto joined = co_await blocking.join();
            co_return joined ? *joined : -1;
        }(i)));
        if (i % 5 == 0) handles.pop_back();  // detached
    }
    std::atomic<long> sum{0};
    std::vector<std::thread> pollers;
    constexpr int pollerCount = 4;
    for (int p = 0; p < pollerCount; ++p)
        pollers.emplace_back([&, p] {
            for (std::size_t i = p; i < handles.size(); i += pollerCount) sum += *waitFor(handles[i]);
        });
    for (auto& poller : pollers) poller.join();
    long expected = 0;
    for (int i = 0; i < tasks; ++i) expected += i % 5 == 0 ? 0 : i;
    EXPECT_EQ(sum, expected);
}
