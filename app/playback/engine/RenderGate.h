#pragma once
// Lets a device's callback into the engine only while the output is started, so that stopping never
// has to wait for the device itself: once close() returns no render call is running or will begin,
// and the stream can be torn down later, elsewhere. The callback side neither locks nor allocates.

#include <atomic>
#include <chrono>
#include <thread>

namespace harmolade::audio {

class RenderGate {
public:
    void open() { state_.store(kOpen, std::memory_order_release); }

    // Callback side: true when the engine may be rendered now; then leave() afterwards.
    bool enter() {
        int expected = kOpen;
        return state_.compare_exchange_strong(expected, kRendering, std::memory_order_acquire);
    }
    void leave() { state_.store(kOpen, std::memory_order_release); }

    // Returns once no render runs; a render in progress (one device period at most) is waited for.
    void close() {
        for (;;) {
            int expected = kOpen;
            if (state_.compare_exchange_weak(expected, kClosed, std::memory_order_acq_rel) || expected == kClosed) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

private:
    static constexpr int kClosed = 0;
    static constexpr int kOpen = 1;
    static constexpr int kRendering = 2;
    std::atomic<int> state_{kClosed};
};

}  // namespace harmolade::audio
