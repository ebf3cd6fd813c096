#pragma once
// Hands out stereo frames at a sound device's sample rate while pulling them, in whole blocks, from
// a source that renders at another rate: for a device that will not run at the stems' rate.
// Everything is allocated on construction; fill() neither allocates nor locks, so it runs on the
// audio thread. The source's time stamps stay exact: each pulled block is stamped with the host time
// at which its first frame comes out of the device, counting what is queued here.

#include <cstdint>
#include <functional>
#include <vector>

namespace harmolade::audio {

class RateConvertingPull {
public:
    // Renders `frames` interleaved stereo frames whose first frame is heard at `hostTime`.
    using Pull = std::function<void(float* interleaved, std::int64_t frames, double hostTime)>;
    // Input frames on each side of an output frame that its value is made of.
    static constexpr int kHalfTaps = 32;

    // Sample rates are whole numbers of frames per second.
    RateConvertingPull(double inputRate, double outputRate, std::int64_t blockFrames, Pull pull);

    // `frames` interleaved stereo frames at the output rate, the first heard at `hostTime`.
    void fill(float* interleaved, std::int64_t frames, double hostTime);

    double inputRate() const { return static_cast<double>(inputRate_); }
    double outputRate() const { return static_cast<double>(outputRate_); }

private:
    void pullBlock(double hostOfNextOutput);

    std::int64_t inputRate_;
    std::int64_t outputRate_;
    std::int64_t blockFrames_;
    Pull pull_;

    // Input position of the next output frame, kept exact: whole frames plus phase / outputRate_.
    std::int64_t position_ = 0;
    std::int64_t phase_ = 0;

    // Input frames [firstFrame_, firstFrame_ + heldFrames_), interleaved.
    std::vector<float> fifo_;
    std::int64_t firstFrame_ = 0;
    std::int64_t heldFrames_ = 0;

    // The interpolation kernel at kPhases + 1 fractional positions, 2 * kHalfTaps weights each.
    std::vector<float> kernel_;
    std::vector<float> weights_;  // scratch: the kernel at one output frame's fraction
};

}  // namespace harmolade::audio
