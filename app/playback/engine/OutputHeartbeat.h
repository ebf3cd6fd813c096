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
    using Clock = std::chrono::steady_clock::rep (*)();
    OutputHeartbeat() = default;
    // Tests: a clock of their own.
    explicit OutputHeartbeat(Clock clock) : clock_(clock) {}

    void reset() { lastBeat_.store(0, std::memory_order_relaxed); }
    void beat() {
        lastBeat_.store(clock_(), std::memory_order_relaxed);
        beats_.fetch_add(1, std::memory_order_relaxed);
    }
    // True when the callback ran before and has not run for `silence`.
    bool stalled(std::chrono::nanoseconds limit) const {
        return silence() > std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    }
    std::uint64_t beats() const { return beats_.load(std::memory_order_relaxed); }
    // How long ago the callback last ran; zero before it first did. The clock is read before the beat:
    // a watch kept from running between the two reads (a busy machine) would otherwise count its own
    // wait as the callback's silence.
    std::chrono::steady_clock::duration silence() const {
        const auto now = clock_();
        const auto last = lastBeat_.load(std::memory_order_acquire);
        if (last == 0 || last >= now) return {};
        return std::chrono::steady_clock::duration(now - last);
    }

private:
    static std::chrono::steady_clock::rep steadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    Clock clock_ = &steadyNow;
    std::atomic<std::chrono::steady_clock::rep> lastBeat_{0};
    std::atomic<std::uint64_t> beats_{0};
};

}  // namespace harmolade::audio
