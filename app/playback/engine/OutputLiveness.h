#pragma once
// How a device output learns that its device went away, the same for every backend: the render
// callback's heartbeat stopping (watched on the audio control thread) or the backend's own notice,
// reported once, with its reason, to the loss handler, which the output can swap or clear at any time.
// A backend whose server says so when it drops a client (JACK's shutdown notice) takes a silent
// callback for lateness, not loss: on a busy machine the client's thread, or the server, can be kept
// from running for a while, and starting the output again then loses far more than waiting.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

    // Before watch(): the backend's server gives notice when it drops the client or shuts down, so a
    // silent callback counts as lost only after kLongestLateness.
    void waitOutLateness() { patient_ = true; }

    void setHandler(std::function<void(const std::string&)> handler) {
        std::lock_guard lock(handlerMutex_);
        onLost_ = std::move(handler);
    }

    // A note on the callback for the loss's reason (the longest render, say), set by the backend.
    void setDetail(std::function<std::string()> detail) { detail_ = std::move(detail); }

    // From any thread; the handler runs once, on the reporting thread, with the reason.
    void reportLost(const std::string& reason) {
        if (lost_.exchange(true)) return;
        std::lock_guard lock(handlerMutex_);
        if (onLost_) onLost_(detail_ ? reason + "; " + detail_() : reason);
    }

    // Starts the heartbeat watch; `self` is this object, owned by what the backend's threads reach
    // (an aliasing pointer into it), so the watch never outlives it.
    static void watch(const std::shared_ptr<OutputLiveness>& self) {
        std::weak_ptr<OutputLiveness> weak = self;
        self->watch_ = AudioControlThread::shared().addWatch([weak] {
            if (auto live = weak.lock())
                if (const auto reason = live->lostReason()) live->reportLost(*reason);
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

    // How long a callback whose server gives notice may stay silent before it counts as gone anyway.
    static constexpr std::chrono::seconds kLongestLateness{5};

private:
    // Why the stream counts as lost now; none while it does not.
    std::optional<std::string> lostReason() const {
        if (!heartbeat_.stalled(patient_ ? std::chrono::nanoseconds(kLongestLateness) : silence_)) return std::nullopt;
        const auto silentMs = std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat_.silence()).count();
        return "the output's callback has not run for " + std::to_string(silentMs) + " ms";
    }

    OutputHeartbeat heartbeat_;
    std::chrono::nanoseconds silence_{kLeastOutputSilence};
    std::uint64_t watch_ = 0;
    std::atomic<bool> lost_{false};
    std::mutex handlerMutex_;
    std::function<void(const std::string&)> onLost_;
    std::function<std::string()> detail_;
    bool patient_ = false;
};

}  // namespace harmolade::audio
