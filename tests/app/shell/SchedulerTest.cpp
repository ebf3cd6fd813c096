// Time: the Qt scheduler on the event loop, the manual scheduler tests use, and the debounce on it.

#include <memory>
#include <string>
#include <vector>

#include <QFutureWatcher>
#include <gtest/gtest.h>

#include "app/shell/DebounceTimer.h"
#include "app/shell/Scheduler.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// Both 1 ms callbacks are withdrawn before the event loop first turns, one through its handle and
// one by destroying its context object. By the time the 5 ms callback runs their moment has
// passed, so a list holding only "free" shows that neither withdrawal was missed.
TEST(QtScheduler, RunsWorkUnlessCancelledOrItsContextIsGone) {
    QtScheduler scheduler;
    std::vector<std::string> ran;
    auto context = std::make_unique<QObject>();
    scheduler.singleShot(5ms, nullptr, [&] { ran.push_back("free"); });
    scheduler.singleShot(1ms, context.get(), [&] { ran.push_back("gone"); });
    ScheduledWork cancelled = scheduler.singleShot(1ms, nullptr, [&] { ran.push_back("cancelled"); });
    context.reset();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    ASSERT_TRUE(waitUntil([&] { return !ran.empty(); }));
    // The wait ends as soon as anything has run, so these extra turns give a wrongly surviving
    // callback time to show up.
    spinEvents(20ms);
    EXPECT_EQ(ran, std::vector<std::string>{"free"});
}

TEST(QtScheduler, SleepFinishesAndIsCanceledWithTheScheduler) {
    auto scheduler = std::make_unique<QtScheduler>();
    QFuture<void> slept = scheduler->sleep(1ms);
    ASSERT_TRUE(waitUntil([&] { return slept.isFinished(); }));
    EXPECT_FALSE(slept.isCanceled());

    // An hour is far longer than the test runs, so destroying the scheduler is what ends this
    // future. It must end both finished and canceled, so that whoever waits neither hangs nor
    // takes it for time that passed.
    QFuture<void> abandoned = scheduler->sleep(1h);
    scheduler.reset();
    EXPECT_TRUE(abandoned.isFinished());
    EXPECT_TRUE(abandoned.isCanceled());
}

TEST(QtScheduler, NowIsTheWallClock) {
    QtScheduler scheduler;
    EXPECT_NEAR(scheduler.now().unixTime(), Date::now().unixTime(), 5.0);
}

TEST(ManualScheduler, RunsDueWorkInOrderWithTheClockAtItsDueTime) {
    ManualScheduler scheduler(Date{1000});
    std::vector<std::pair<std::string, double>> ran;
    // The returned closure copies the name, because the parameter is gone when the work runs, and
    // it reads the clock at that moment.
    auto note = [&](std::string name) { return [&, name] { ran.emplace_back(name, scheduler.now().sinceReferenceDate); }; };
    scheduler.singleShot(3s, nullptr, note("c"));
    scheduler.singleShot(1s, nullptr, note("a"));
    scheduler.singleShot(1s, nullptr, note("b"));  // same time: in the order scheduled
    scheduler.singleShot(2s, nullptr, [&] {
        note("inner")();
        scheduler.singleShot(500ms, nullptr, note("nested"));  // falls inside the same step
        scheduler.singleShot(5s, nullptr, note("later"));
    });
    // The clock stops at 1002.999. By then "a", "b", "inner" and the nested work due at 1002.5
    // have run, leaving "c" at 1003 and "later" at 1002 + 5 = 1007.
    scheduler.advance(2999ms);
    EXPECT_EQ(scheduler.pendingCount(), 2);
    EXPECT_EQ(scheduler.nextDelay(), 1ms);
    scheduler.advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{
                       {"a", 1001}, {"b", 1001}, {"inner", 1002}, {"nested", 1002.5}, {"c", 1003}}));
    EXPECT_DOUBLE_EQ(scheduler.now().sinceReferenceDate, 1003);
    scheduler.runAll();
    EXPECT_EQ(ran.back(), (std::pair<std::string, double>{"later", 1007}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(scheduler.nextDelay(), std::nullopt);
}

TEST(ManualScheduler, CancelledWorkAndWorkOfAGoneContextNeverRun) {
    ManualScheduler scheduler;
    int ran = 0;
    auto context = std::make_unique<QObject>();
    ScheduledWork cancelled = scheduler.singleShot(1s, nullptr, [&] { ++ran; });
    scheduler.singleShot(1s, context.get(), [&] { ++ran; });
    cancelled.cancel();
    context.reset();
    // Withdrawn work leaves the count at once, before the clock moves.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(10s);
    EXPECT_EQ(ran, 0);
}

TEST(ManualScheduler, SleepFinishesWhenTheClockPassesIt) {
    ManualScheduler scheduler;
    QFuture<void> slept = scheduler.sleep(60s);
    scheduler.advance(59s);
    EXPECT_FALSE(slept.isFinished());
    scheduler.advance(1s);
    EXPECT_TRUE(slept.isFinished());
    EXPECT_FALSE(slept.isCanceled());
}

TEST(DebounceTimer, RestartingDropsTheWaitingWork) {
    ManualScheduler scheduler;
    std::vector<int> ran;
    DebounceTimer debounce(scheduler);
    debounce.restart(3s, [&] { ran.push_back(1); });
    scheduler.advance(2s);
    // The restart at 2 s moves the due time from 3 s to 5 s. At 4.999 s the list is still empty
    // although the first work's time has passed, so that work was dropped.
    debounce.restart(3s, [&] { ran.push_back(2); });
    scheduler.advance(2999ms);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(debounce.isWaiting());
    scheduler.advance(1ms);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(debounce.isWaiting());
}

TEST(DebounceTimer, GoingAwayCancelsTheWaitingWork) {
    ManualScheduler scheduler;
    int ran = 0;
    {
        DebounceTimer debounce(scheduler);
        debounce.restart(1s, [&] { ++ran; });
    }
    scheduler.advance(5s);
    EXPECT_EQ(ran, 0);
}

}  // namespace
