/*
 * Runs posted functions one at a time, in order, on its own thread, and the periodic checks when
 * the queue is empty. One mutex guards the queue, the watches and the flags; run() releases it
 * around each request and check, so these may themselves post work or change the watches.
 */
#include "app/playback/engine/AudioControlThread.h"

#include <atomic>
#include <future>

namespace harmolade::audio {

namespace {
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
// Lets settleShared() see whether the thread exists without creating it.
std::atomic<AudioControlThread*> sharedThread{nullptr};
}  // namespace

AudioControlThread& AudioControlThread::shared() {
    // Never destroyed: a device call stuck at exit must not hold up the process's end.
    static auto* thread = [] {
        auto* made = new AudioControlThread;
        sharedThread.store(made);
        return made;
    }();
    return *thread;
}

bool AudioControlThread::settleShared(std::chrono::milliseconds timeout) {
    auto* thread = sharedThread.load();
    if (!thread) return true;
    return thread->settle(timeout);
}

bool AudioControlThread::settle(std::chrono::milliseconds timeout) {
    // Waiting here would block the very queue that has to move on.
    if (onThisThread()) return true;
    // Requests run in order: this one's turn means every earlier one has finished.
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    // The request shares ownership of the promise, which therefore outlives a wait that timed out.
    post([reached] { reached->set_value(); });
    return future.wait_for(timeout) == std::future_status::ready;
}

// thread_ is declared last, so the other members are ready before run() uses them.
AudioControlThread::AudioControlThread() : thread_([this] { run(); }) {}

AudioControlThread::~AudioControlThread() {
    {
        std::lock_guard lock(mutex_);
        // run() looks at this between requests; those still queued are dropped.
        quit_ = true;
    }
    wake_.notify_all();
    if (wedged()) thread_.detach();
    else thread_.join();
}

void AudioControlThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_all();
}

bool AudioControlThread::wedged() const {
    std::lock_guard lock(mutex_);
    return wedged_;
}

std::uint64_t AudioControlThread::addWatch(std::function<void()> check) {
    std::lock_guard lock(mutex_);
    const auto id = nextWatch_++;
    watches_.emplace(id, std::move(check));
    return id;
}

void AudioControlThread::removeWatch(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    watches_.erase(id);
    // A check removing itself would otherwise wait for its own end.
    if (onThisThread()) return;
    // The check may be running without the lock; after this wait the caller can free what it uses.
    watchDone_.wait(lock, [&] { return runningWatch_ != id; });
}

void AudioControlThread::run() {
    auto nextWatch = std::chrono::steady_clock::now() + kWatchInterval;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!queue_.empty()) {
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextWatch) {
            // Counted from now, so rounds missed during a long request are not made up.
            nextWatch = std::chrono::steady_clock::now() + kWatchInterval;
            // One at a time, by id, so that a watch removed meanwhile is never run.
            for (std::uint64_t id = 0;;) {
                // Searching again by id stays valid when the map changed while unlocked. Ids start
                // at 1, leaving 0 for none.
                auto it = watches_.upper_bound(id);
                if (it == watches_.end()) break;
                id = it->first;
                // A copy, so the function survives its own removal while it runs.
                auto check = it->second;
                runningWatch_ = id;
                lock.unlock();
                check();
                lock.lock();
                runningWatch_ = 0;
                watchDone_.notify_all();
            }
            continue;
        }
        wake_.wait_until(lock, nextWatch);
    }
}

}  // namespace harmolade::audio
