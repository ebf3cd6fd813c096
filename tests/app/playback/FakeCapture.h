#pragma once
// A capture that hands the tuner synthetic blocks, from threads of its own as a real input would.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/playback/AudioCapture.h"

namespace harmolade::test {

class FakeCapture final : public AudioCapture {
public:
    // What outlives the capture for a test that destroys its owner: whether a feeding thread runs.
    struct Observer {
        explicit Observer(FakeCapture& capture) : running(capture.running_) {}
        bool feeding() const { return *running; }
        std::shared_ptr<std::atomic<bool>> running;
    };

    Outcome outcome = Outcome::started;
    int starts = 0;
    int stops = 0;
    int blockFrames = 0;
    std::thread::id lastThread;

    ~FakeCapture() override { stopFeeding(); }

    Start start(int frames, BlockHandler onBlock) override {
        ++starts;
        blockFrames = frames;
        if (outcome != Outcome::started) return {outcome, "the fake input refused"};
        handler_ = std::move(onBlock);
        return {outcome, {}};
    }

    void stop() override {
        ++stops;
        stopFeeding();
        handler_ = nullptr;
    }

    // Hands one block to the handler on a thread of its own and waits until it is handled.
    void feedFromThread(std::vector<float> block, double sampleRate = 44100) {
        std::thread feeder([&] {
            lastThread = std::this_thread::get_id();
            handler_(block, sampleRate);
        });
        feeder.join();
    }

    // Hands the block over and over, every millisecond, until stopped.
    void feedContinuously(std::vector<float> block, double sampleRate = 44100) {
        *running_ = true;
        feeder_ = std::thread([this, block = std::move(block), sampleRate] {
            while (*running_) {
                handler_(block, sampleRate);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

private:
    void stopFeeding() {
        *running_ = false;
        if (feeder_.joinable()) feeder_.join();
    }

    BlockHandler handler_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
    std::thread feeder_;
};

}  // namespace harmolade::test
