#pragma once
// Noticing a sound device that stopped calling back: neither PortAudio's finished callback nor its
// stream state says so when a JACK server dies, but the callback simply stops coming.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace harmolade::audio {

// The least silence that counts as a lost stream, whatever the device's period.
inline constexpr std::chrono::milliseconds kLeastOutputSilence{250};

// The device callback's pulse: it stores when it last ran, and a watch on another thread declares
// the stream lost when it should run and nothing came for a while. Armed by the first callback, so a
// slow start is not a loss.
class OutputHeartbeat {
public:
    void reset() { lastBeat_.store(0, std::memory_order_relaxed); }
    void beat() {
        lastBeat_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        beats_.fetch_add(1, std::memory_order_relaxed);
    }
    // True when the callback ran before and has not run for `silence`.
    bool stalled(std::chrono::nanoseconds silence) const {
        const auto last = lastBeat_.load(std::memory_order_relaxed);
        if (last == 0) return false;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return now - last > std::chrono::duration_cast<std::chrono::steady_clock::duration>(silence).count();
    }
    std::uint64_t beats() const { return beats_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::chrono::steady_clock::rep> lastBeat_{0};
    std::atomic<std::uint64_t> beats_{0};
};

}  // namespace harmolade::audio
