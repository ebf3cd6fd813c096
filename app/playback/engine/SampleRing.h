#pragma once
// Mono samples from a device callback to a reader thread: one producer, one consumer, fixed size.
// Neither side allocates, locks or blocks; what does not fit is dropped (the reader fell behind).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace harmolade::audio {

class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : samples_(capacity) {}

    // Producer: `count` samples, each the mean of `channels` interleaved values (a mixdown to mono).
    void pushMixed(const float* interleaved, std::size_t count, std::size_t channels) {
        const auto write = write_.load(std::memory_order_relaxed);
        const auto room = samples_.size() - (write - read_.load(std::memory_order_acquire));
        const auto n = std::min(count, room);
        const float scale = 1.0F / static_cast<float>(channels);
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
            samples_[(write + i) % samples_.size()] = sum * scale;
        }
        write_.store(write + n, std::memory_order_release);
    }
    void push(const float* mono, std::size_t count) { pushMixed(mono, count, 1); }

    // Consumer: up to `count` samples into `out`; returns how many.
    std::size_t pop(float* out, std::size_t count) {
        const auto read = read_.load(std::memory_order_relaxed);
        const auto n = std::min(count, write_.load(std::memory_order_acquire) - read);
        for (std::size_t i = 0; i < n; ++i) out[i] = samples_[(read + i) % samples_.size()];
        read_.store(read + n, std::memory_order_release);
        return n;
    }

private:
    std::vector<float> samples_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

}  // namespace harmolade::audio
