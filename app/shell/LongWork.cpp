#include "app/shell/LongWork.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QThread>

namespace harmolade {

namespace {

// How much nicer than the rest of the application long work runs: a separation that keeps every core
// busy must never starve playback (or drawing) of the time it needs.
constexpr int kLongWorkNice = 10;

QThreadPool& pool() {
    // Never destroyed: a job may still be finishing while static objects go at the process's end.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("long work"));
        // At least two, so that one job waiting on a disk or a lock never holds every other.
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Its threads are made below playback's priority (makeThreadsBelowPlayback): they stay.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

std::atomic<bool> threadsMade{false};

std::stop_source& quitting() {
    static std::stop_source source;
    return source;
}

// Set once, on the main thread, before quitting is requested.
std::optional<std::chrono::steady_clock::time_point> drainDeadline;

void waitForLongWork() {
    pool().waitForDone();  // which ends the pool's threads
    threadsMade = false;
}

// The pool makes its threads in whichever thread hands it a job, and on Linux a new thread starts with
// its maker's nice value. So every thread it will keep is made at once, here, by a thread that runs
// below playback already: each of these jobs holds its thread until all have started, so that the
// pool has to make a new one for the next. Threads of the inference libraries that a job starts
// inherit the value in turn.
void makeThreadsBelowPlayback() {
    struct Start {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool release = false;
    };
    auto start = std::make_shared<Start>();
    std::thread maker([start] {
        runBelowPlayback();
        const int count = pool().maxThreadCount();
        for (int i = 0; i < count; ++i)
            pool().start([start] {
                runBelowPlayback();
                std::unique_lock lock(start->mutex);
                ++start->started;
                start->changed.notify_all();
                start->changed.wait_for(lock, std::chrono::seconds(2), [&] { return start->release; });
            });
        std::unique_lock lock(start->mutex);
        start->changed.wait_for(lock, std::chrono::seconds(2), [&] { return start->started == count; });
        start->release = true;
        start->changed.notify_all();
    });
    maker.join();
}

}  // namespace

void runBelowPlayback() {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice >= kLongWorkNice) return;
    setpriority(PRIO_PROCESS, self, kLongWorkNice);  // raising one's own nice value needs no right
}

QThreadPool& longWorkPool() {
    static std::mutex making;
    if (!threadsMade.load()) {
        std::lock_guard lock(making);
        // Only while nothing runs on it: one of our threads made by a job's own thread would be ordinary.
        if (!threadsMade.load() && pool().activeThreadCount() == 0) {
            static const bool waitsAtExit = [] {
                // Jobs report to objects of the main thread: they end while the application object still exists.
                qAddPostRoutine(&waitForLongWork);
                return true;
            }();
            (void)waitsAtExit;
            makeThreadsBelowPlayback();
            threadsMade = true;
        }
    }
    return pool();
}

std::stop_token quittingToken() { return quitting().get_token(); }

void beginQuitting(std::chrono::steady_clock::time_point deadline) {
    drainDeadline = deadline;
    quitting().request_stop();
}

LongWorkDrain::~LongWorkDrain() {
    if (drainDeadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*drainDeadline - std::chrono::steady_clock::now());
        if (!pool().waitForDone(static_cast<int>(std::max<std::int64_t>(left.count(), 0)))) {
            std::fflush(nullptr);
            std::_Exit(EXIT_SUCCESS);
        }
    }
    waitForLongWork();
}

}  // namespace harmolade
