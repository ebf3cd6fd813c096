/*
 * A polling thread gathers samples from the ring until a block is full, then calls the handler on
 * that same thread. Since stop() joins the thread, the handler must not call it.
 */
#include "app/playback/CaptureReader.h"

#include <chrono>
#include <vector>

namespace harmolade {

namespace {
constexpr auto kCapturePoll = std::chrono::milliseconds(5);
constexpr auto kQuietInput = std::chrono::milliseconds(500);
}  // namespace

void CaptureReader::start(std::shared_ptr<audio::SampleRing> ring, int blockFrames, double sampleRate,
                          AudioCapture::BlockHandler onBlock) {
    // Assigning over a thread that is still joinable would end the program.
    stop();
    stopping_ = false;
    thread_ = std::thread([this, ring = std::move(ring), blockFrames, sampleRate, onBlock = std::move(onBlock)] {
        std::vector<float> block(static_cast<std::size_t>(blockFrames));
        std::size_t filled = 0;
        auto lastHeard = std::chrono::steady_clock::now();
        while (!stopping_) {
            const auto got = ring->pop(block.data() + filled, block.size() - filled);
            const auto now = std::chrono::steady_clock::now();
            if (got > 0) lastHeard = now;
            filled += got;
            if (filled == block.size()) {
                onBlock(block, sampleRate);
                filled = 0;
                // Skips the sleep, so a backlog is drained without a pause per block.
                continue;
            }
            // Resetting the time spaces empty blocks about half a second apart; a part-filled
            // block keeps its samples.
            if (now - lastHeard > kQuietInput) {
                onBlock({}, sampleRate);
                lastHeard = now;
            }
            std::this_thread::sleep_for(kCapturePoll);
        }
    });
}

void CaptureReader::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace harmolade
