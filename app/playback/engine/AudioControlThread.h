#pragma once
// The one thread on which sound devices are opened, started, stopped and closed. Some of those calls
// block for minutes once a sound server has died (PortAudio on JACK waits ten minutes and then
// aborts): the main thread hands them over here and never waits on them longer than it can afford.
// Between requests the thread runs the watches that notice a device which went silent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace harmolade::audio {

class AudioControlThread {
public:
    // The process's control thread, made on first use and left running until exit.
    static AudioControlThread& shared();

    // settle() on the process's control thread; true at once when it was never started. A client
    // closing as its server goes can stay stuck in libjack for good, holding a C library lock that
    // the process's exit handlers need.
    static bool settleShared(std::chrono::milliseconds timeout);

    AudioControlThread();
    ~AudioControlThread();
    AudioControlThread(const AudioControlThread&) = delete;
    AudioControlThread& operator=(const AudioControlThread&) = delete;

    // Queues `work`; returns at once.
    void post(std::function<void()> work);

    // Queues `work` and waits up to `timeout` for it. None when it has not finished by then (the
    // thread is stuck in a device call): the backend is then wedged and every later wait fails at
    // once. The work still runs when the thread gets to it, so it must own what it uses.
    template <class T>
    std::optional<T> call(std::function<T()> work, std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Waits up to `timeout` for every request queued so far to finish: false when one is still
    // running then (stuck in a device call). Unlike a call, a wait that times out wedges nothing.
    bool settle(std::chrono::milliseconds timeout);

    // True once a call timed out.
    bool wedged() const;

    // A check run about every 100 ms on this thread until removed; returns an id for removal.
    std::uint64_t addWatch(std::function<void()> check);
    // Returns after a running check of this id has finished (unless called from this thread).
    void removeWatch(std::uint64_t id);

    bool onThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watchDone_;
    std::deque<std::function<void()>> queue_;
    std::map<std::uint64_t, std::function<void()>> watches_;
    std::uint64_t nextWatch_ = 1;
    std::uint64_t runningWatch_ = 0;
    bool quit_ = false;
    bool wedged_ = false;
    std::thread thread_;
};

template <class T>
std::optional<T> AudioControlThread::call(std::function<T()> work, std::chrono::milliseconds timeout) {
    if (onThisThread()) return work();
    {
        std::lock_guard lock(mutex_);
        if (wedged_) return std::nullopt;
    }
    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto slot = std::make_shared<Slot>();
    post([slot, work = std::move(work)] {
        T result = work();
        std::lock_guard lock(slot->mutex);
        slot->result = std::move(result);
        slot->done.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_for(lock, timeout, [&] { return slot->result.has_value(); })) {
        std::lock_guard wedgedLock(mutex_);
        wedged_ = true;
        return std::nullopt;
    }
    return std::move(slot->result);
}

}  // namespace harmolade::audio
