#pragma once
// What the preparation tests share: a separation network whose segments pass only when the test lets
// them, recordings written as small float files, and a library of songs with recordings.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/audio/StemFile.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "tests/support/IdentitySeparationModel.h"

namespace harmolade::test {

// The four sources with segments of 8,192 frames (the network's own hop and FFT size), so that a
// recording of 16,000 frames takes three segments.
inline HTDemucsConfiguration smallFourStems() {
    HTDemucsConfiguration configuration = HTDemucsConfiguration::fourStems();
    configuration.segment = 8192;
    return configuration;
}
inline constexpr std::int64_t kThreeSegments = 16000;

// Lets work on other threads pass one step at a time: each pass() waits until the test has allowed
// that many steps. open() (and destruction) lets everything through.
class Gate {
public:
    ~Gate() { open(); }

    // Called by the worker; returns the number of this step, counted from 1.
    int pass() {
        std::unique_lock lock(mutex_);
        const int step = ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return opened_ || step <= allowed_; });
        return step;
    }
    void allow(int steps) {
        std::lock_guard lock(mutex_);
        allowed_ += steps;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        opened_ = true;
        changed_.notify_all();
    }
    // Steps that have reached the gate so far, waiting or not.
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int allowed_ = 0;
    bool opened_ = false;
};

// The identity network behind a gate: each segment waits until the test has allowed it.
class GatedSeparationModel final : public StemSeparationModel {
public:
    explicit GatedSeparationModel(HTDemucsConfiguration configuration = smallFourStems())
        : identity_(std::move(configuration)) {}

    HTDemucsConfiguration configuration() const override { return identity_.configuration(); }

    Result<SeparatedSegment> run(std::span<const float> waveform, std::span<const float> spectrogram) override {
        gate_.pass();
        return identity_.run(waveform, spectrogram);
    }

    void allow(int segments) { gate_.allow(segments); }
    void open() { gate_.open(); }
    int started() const { return gate_.started(); }

private:
    IdentitySeparationModel identity_;
    Gate gate_;
};

// A float stereo file of `frames` frames at 44,100 Hz, the left channel at `left`, the right at `right`.
inline void writeRecording(const std::filesystem::path& path, std::int64_t frames, float left = 0.25F,
                           float right = -0.125F) {
    std::filesystem::create_directories(path.parent_path());
    auto writer = StemFileWriter::create(path, StemFormat{44100, 2});
    if (!writer) throw std::runtime_error(writer.error().message);
    std::vector<float> block;
    for (std::int64_t i = 0; i < frames; ++i) block.insert(block.end(), {left, right});
    if (!writer->appendInterleaved(block) || !writer->finish()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace harmolade::test
