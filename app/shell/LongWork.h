#pragma once
// The application's own thread pool, for every background job of ours: reading and decoding
// recordings (waveforms, sync-point fill, the snapper), analyses and separations, imports and copies
// of song folders, searches over files, transcription. Qt's global pool is left to Qt: Qt 6.4's raster
// paint engine splits large fills into jobs on it and waits for them, so a long job there stalls the
// drawing of every window.

#include <chrono>
#include <functional>
#include <stop_token>
#include <utility>

#include <QThreadPool>

namespace harmolade {

// As many threads as the machine runs at once, all running below playback's priority (nicer, on
// Linux). Made on first use and kept to the end of the process; the application object's end waits for
// what still runs on it (LongWorkDrain), and so does the end of the QCoreApplication, while its event
// loop's objects still exist.
QThreadPool& longWorkPool();

// Lowers the calling thread below playback's priority, as every long-work thread runs.
void runBelowPlayback();

// Starts work that may hold its thread for minutes (a separation, an analysis) on the long-work pool
// without keeping the pool's other jobs waiting behind it: while it runs, the pool may start one
// thread more.
template <class Work>
void startLongWork(Work work) {
    QThreadPool& pool = longWorkPool();
    pool.start([&pool, work = std::move(work)]() mutable {
        runBelowPlayback();  // a thread more that the pool makes meanwhile is made from this one
        pool.releaseThread();
        work();
        pool.reserveThread();
    });
}

// Requested once the application begins to quit (beginQuitting()).
std::stop_token quittingToken();
// What an object that holds its jobs' stop source keeps, so that its jobs are asked to stop at their
// next block the moment quitting begins, not only when the object goes later in the teardown.
using StopWhenQuitting = std::stop_callback<std::function<void()>>;

// The application begins to quit: every StopWhenQuitting runs, and the drain waits for long work only
// until `drainDeadline`.
void beginQuitting(std::chrono::steady_clock::time_point drainDeadline);

// Waits, as it goes, until the long-work pool is idle. The composition root holds one ahead of its
// parts, so when it is destroyed the parts have asked their work to stop (their destructors do) and
// nothing they started outlives it. Queued jobs still run: a queued save must not be lost. Once
// quitting has begun the wait ends at its deadline: work that has not stopped by then is cut short
// as a kill would cut it, by ending the process at once (every file of ours is written aside and
// renamed into place, and what was cut short runs again at the next start).
class LongWorkDrain {
public:
    LongWorkDrain() = default;
    LongWorkDrain(const LongWorkDrain&) = delete;
    LongWorkDrain& operator=(const LongWorkDrain&) = delete;
    ~LongWorkDrain();
};

}  // namespace harmolade
