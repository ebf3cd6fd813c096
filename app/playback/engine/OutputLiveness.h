#pragma once
// How a device output learns that its device went away, the same for every backend: the render
// callback's heartbeat stopping (watched on the audio control thread) or the backend's own notice,
// reported once to the loss handler, which the output can swap or clear at any time.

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
            if (auto live = weak.lock(); live && live->heartbeat_.stalled(live->silence_)) live->reportLost();
        });
    }

    // Ends the watch and drops the handler: nothing is reported after this returns.
    void stopWatching() {
        AudioControlThread::shared().removeWatch(watch_);
        setHandler(nullptr);
    }

private:
    OutputHeartbeat heartbeat_;
    std::chrono::nanoseconds silence_{kLeastOutputSilence};
    std::uint64_t watch_ = 0;
    std::atomic<bool> lost_{false};
    std::mutex handlerMutex_;
    std::function<void()> onLost_;
};

}  // namespace harmolade::audio
