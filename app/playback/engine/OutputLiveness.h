#pragma once
// How a device output learns that its device went away, the same for every backend: the render
// callback's heartbeat stopping (watched on the audio control thread) or the backend's own notice,
// reported once to the loss handler, which the output can swap or clear at any time.
// A backend whose server can tell that it is itself running late (a busy machine keeping a sound
// server that does not run real-time from its cycles) waits that out: starting the output again
// under such a server loses more than waiting, and a server that dies says so on its own.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/playback/engine/AudioControlThread.h"
#include "app/playback/engine/OutputHeartbeat.h"

namespace harmolade::audio {

class OutputLiveness {
public:
    // From the render callback.
    void beat() { heartbeat_.beat(); }

    // A stream whose callback comes every `periodSeconds`: silent for four periods (and never less
    // than the least silence) it counts as lost.
    void fitToPeriod(double periodSeconds) {
        silence_ = std::max<std::chrono::nanoseconds>(
            kLeastOutputSilence, std::chrono::nanoseconds(static_cast<std::int64_t>(4e9 * periodSeconds)));
    }

    // Before watch(): `cycledWithin(silence)` tells whether the server began a cycle within `silence`.
    // While it has not, a silent callback is the server's lateness, and counts as a loss only after
    // kLongestServerStall; while it has, the stream was passed over and is lost.
    void setServerCycleCheck(std::function<bool(std::chrono::nanoseconds)> cycledWithin) {
        serverCycledWithin_ = std::move(cycledWithin);
    }

    void setHandler(std::function<void()> handler) {
        std::lock_guard lock(handlerMutex_);
        onLost_ = std::move(handler);
    }

    // From any thread; the handler runs once, on the reporting thread.
    void reportLost() {
        if (lost_.exchange(true)) return;
        std::lock_guard lock(handlerMutex_);
        if (onLost_) onLost_();
    }

    // Starts the heartbeat watch; `self` is this object, owned by what the backend's threads reach
    // (an aliasing pointer into it), so the watch never outlives it.
    static void watch(const std::shared_ptr<OutputLiveness>& self) {
        std::weak_ptr<OutputLiveness> weak = self;
        self->watch_ = AudioControlThread::shared().addWatch([weak] {
            if (auto live = weak.lock(); live && live->lost()) live->reportLost();
        });
    }

    // Whether a loss was reported since the output started.
    bool reportedLost() const { return lost_.load(); }

    // Before a new watch() of a stream that was stopped (and kept) without a loss: its old heartbeat
    // would count the time it was stopped as silence.
    void rearm() {
        heartbeat_.reset();
        lost_.store(false);
    }

    // Ends the watch and drops the handler: nothing is reported after this returns.
    void stopWatching() {
        AudioControlThread::shared().removeWatch(watch_);
        setHandler(nullptr);
    }

    // How long a server may run no cycle at all before it counts as gone without having said so.
    static constexpr std::chrono::seconds kLongestServerStall{5};

private:
    bool lost() const {
        if (!heartbeat_.stalled(silence_)) return false;
        return !serverCycledWithin_ || serverCycledWithin_(silence_) || heartbeat_.stalled(kLongestServerStall);
    }

    OutputHeartbeat heartbeat_;
    std::chrono::nanoseconds silence_{kLeastOutputSilence};
    std::uint64_t watch_ = 0;
    std::atomic<bool> lost_{false};
    std::mutex handlerMutex_;
    std::function<void()> onLost_;
    std::function<bool(std::chrono::nanoseconds)> serverCycledWithin_;
};

}  // namespace harmolade::audio
