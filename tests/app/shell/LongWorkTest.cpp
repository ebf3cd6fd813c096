// The long-work pool: our jobs hold its threads, never Qt's global pool, on which Qt's raster painter
// splits large fills and waits.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include "app/shell/LongWork.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace std::chrono_literals;

TEST(LongWork, ABusyLongWorkPoolLeavesQtsPoolFree) {
    QThreadPool& pool = longWorkPool();
    ASSERT_NE(&pool, QThreadPool::globalInstance());
    EXPECT_GE(pool.maxThreadCount(), QThread::idealThreadCount());

    // A job that lends its thread out as it starts, as a separation does, then every thread held.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> holding = 0;
    startLongWork([&holding, released] {
        ++holding;
        released.wait();
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load() == 1; }, 30s));
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool.start([&holding, released] {
            ++holding;
            released.wait();
        });
    const bool allHeld = waitUntil([&] { return holding.load() == threads + 1; }, 30s);

    std::promise<void> ran;
    QThreadPool::globalInstance()->start([&ran] { ran.set_value(); });
    // A fill large enough that the raster engine splits it into jobs on the global pool.
    auto painted = std::async(std::launch::async, [] {
        QImage image(4096, 4096, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4096, 4096);
        gradient.setColorAt(0, Qt::red);
        gradient.setColorAt(1, Qt::blue);
        painter.fillRect(image.rect(), gradient);
        painter.drawImage(QRectF(0, 0, 4096, 4096), image.scaled(512, 512));
    });
    // Generous: each takes milliseconds; waiting for the long work would take until the release.
    const bool globalRan = ran.get_future().wait_for(30s) == std::future_status::ready;
    const bool paintDone = painted.wait_for(30s) == std::future_status::ready;
    release.set_value();
    painted.wait();
    pool.waitForDone();

    EXPECT_TRUE(allHeld) << "the long job kept its thread from the others";
    EXPECT_TRUE(globalRan) << "Qt's global pool waited for the long work";
    EXPECT_TRUE(paintDone) << "painting waited for the long work";
}

// Long work runs below playback, on every thread of the pool however its job was started, and so do the
// threads a job starts in turn (as the inference library's are): a separation that keeps every core
// busy leaves the player's threads the time they need.
TEST(LongWork, JobsAndTheThreadsTheyStartRunBelowPlayback) {
    { LongWorkDrain drain; }  // other tests may have emptied the pool behind its back
    const auto niceness = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int own = niceness();
    QThreadPool& pool = longWorkPool();
    const int threads = pool.maxThreadCount();

    // Every thread at once, each held until all run, so that no thread serves two of the jobs.
    std::atomic<int> running = 0;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::future<int>> jobs;
    for (int i = 0; i < threads; ++i) {
        auto job = std::make_shared<std::promise<int>>();
        jobs.push_back(job->get_future());
        pool.start([&running, released, job, niceness] {
            ++running;
            released.wait();
            job->set_value(niceness());
        });
    }
    const bool allRan = waitUntil([&] { return running.load() == threads; }, 30s);
    release.set_value();
    EXPECT_TRUE(allRan);
    for (auto& job : jobs) EXPECT_GT(job.get(), own);

    std::promise<std::pair<int, int>> separation;
    startLongWork([&separation, niceness] {
        int inner = 0;
        std::thread started([&inner, niceness] { inner = niceness(); });
        started.join();
        separation.set_value({niceness(), inner});
    });
    const auto [job, inner] = separation.get_future().get();
    EXPECT_GT(job, own);
    EXPECT_GT(inner, own);
    EXPECT_EQ(niceness(), own) << "the thread that hands out the work keeps its priority";
    pool.waitForDone();
}
