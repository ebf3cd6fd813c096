// The node's asynchronous lock: held across waits, handed to waiting tasks in turn, tried without waiting.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "sync-engine/runtime/AsyncMutex.h"
#include "tests/sync-engine/support/QuicPeers.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

struct Shared {
    AsyncMutex mutex;
    std::mutex orderMutex;
    std::vector<int> order;
    int inside = 0;
    int mostInside = 0;
};

// Holds the lock across a wait, noting who held it and how many held it at once.
asio::awaitable<void> holdAWhile(std::shared_ptr<Shared> shared, int who) {
    auto locking = shared->mutex.lock();
    auto guard = co_await std::move(locking);
    {
        const std::lock_guard lock(shared->orderMutex);
        shared->order.push_back(who);
        shared->mostInside = std::max(shared->mostInside, ++shared->inside);
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(2));
    co_await timer.async_wait(asio::use_awaitable);
    const std::lock_guard lock(shared->orderMutex);
    --shared->inside;
}

TEST(AsyncMutex, TasksHoldItOneAtATimeAcrossWaitsAndTryLockNeverWaits) {
    auto shared = std::make_shared<Shared>();
    ASSERT_TRUE(shared->mutex.try_lock());
    EXPECT_FALSE(shared->mutex.try_lock());
    std::vector<JoinHandle<void>> tasks;
    for (int who = 0; who < 20; ++who) tasks.push_back(spawn(holdAWhile(shared, who)));
    EXPECT_TRUE(shared->order.empty()) << "a task took a held lock";
    shared->mutex.unlock();
    for (auto& task : tasks) ASSERT_TRUE(waitFor(task));
    EXPECT_EQ(shared->mostInside, 1);
    EXPECT_EQ(shared->order.size(), 20u);
    EXPECT_TRUE(shared->mutex.try_lock());
    shared->mutex.unlock();
}

}  // namespace
