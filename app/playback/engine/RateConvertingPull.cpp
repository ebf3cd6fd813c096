#include "app/playback/engine/RateConvertingPull.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace harmolade::audio {

namespace {

// A Kaiser-windowed sinc, tabulated at kPhases fractions and interpolated between them.
// Our own rather than libswresample: swr_convert grows its buffers inside a call when the input
// grows, and the audio thread must never allocate.
constexpr int kPhases = 256;
constexpr double kKaiserBeta = 8.0;  // about 80 dB of stop band over 64 taps
constexpr double kPassBand = 0.9;    // of the lower Nyquist frequency: the rest is the transition

double sinc(double x) { return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

double kaiser(double x) {  // x in [-1, 1]
    const double inside = std::max(0.0, 1.0 - x * x);
    return std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(inside)) / std::cyl_bessel_i(0.0, kKaiserBeta);
}

}  // namespace

RateConvertingPull::RateConvertingPull(double inputRate, double outputRate, std::int64_t blockFrames, Pull pull)
    : inputRate_(std::llround(inputRate)),
      outputRate_(std::llround(outputRate)),
      blockFrames_(blockFrames),
      pull_(std::move(pull)),
      fifo_(static_cast<std::size_t>(2 * (blockFrames + 2 * kHalfTaps))),
      kernel_(static_cast<std::size_t>((kPhases + 1) * 2 * kHalfTaps)),
      weights_(static_cast<std::size_t>(2 * kHalfTaps)) {
    assert(inputRate_ > 0 && outputRate_ > 0 && blockFrames_ > 0);
    assert(inputRate_ < kHalfTaps * outputRate_);
    // Silence before the first pulled frame, so the first output frame is the first input frame.
    firstFrame_ = -kHalfTaps;
    heldFrames_ = kHalfTaps;

    // Equal rates keep every frame as it is; otherwise cut below the lower of the two Nyquist
    // frequencies, so nothing folds back.
    const double cutoff = inputRate_ == outputRate_
                              ? 0.5
                              : 0.5 * kPassBand * std::min(1.0, static_cast<double>(outputRate_) /
                                                                    static_cast<double>(inputRate_));
    for (int row = 0; row <= kPhases; ++row) {
        const double fraction = static_cast<double>(row) / kPhases;
        float* weights = kernel_.data() + static_cast<std::ptrdiff_t>(row) * 2 * kHalfTaps;
        double sum = 0;
        for (int tap = 0; tap < 2 * kHalfTaps; ++tap) {
            const double distance = tap - kHalfTaps + 1 - fraction;
            const double weight = 2 * cutoff * sinc(2 * cutoff * distance) * kaiser(distance / kHalfTaps);
            weights[tap] = static_cast<float>(weight);
            sum += weight;
        }
        for (int tap = 0; tap < 2 * kHalfTaps; ++tap) weights[tap] = static_cast<float>(weights[tap] / sum);
    }
}

void RateConvertingPull::pullBlock(double hostOfNextOutput) {
    // Forget the frames no output frame needs any more.
    const std::int64_t drop = std::clamp<std::int64_t>(position_ - kHalfTaps + 1 - firstFrame_, 0, heldFrames_);
    if (drop > 0) {
        std::memmove(fifo_.data(), fifo_.data() + 2 * drop, static_cast<std::size_t>(2 * (heldFrames_ - drop)) * sizeof(float));
        firstFrame_ += drop;
        heldFrames_ -= drop;
    }
    assert(2 * (heldFrames_ + blockFrames_) <= static_cast<std::int64_t>(fifo_.size()));
    // The block's first frame is heard once the output has caught up with it.
    const std::int64_t blockStart = firstFrame_ + heldFrames_;
    const double ahead = static_cast<double>(blockStart - position_) -
                         static_cast<double>(phase_) / static_cast<double>(outputRate_);
    pull_(fifo_.data() + 2 * heldFrames_, blockFrames_, hostOfNextOutput + ahead / static_cast<double>(inputRate_));
    heldFrames_ += blockFrames_;
}

void RateConvertingPull::fill(float* interleaved, std::int64_t frames, double hostTime) {
    const double outputStep = 1.0 / static_cast<double>(outputRate_);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        while (firstFrame_ + heldFrames_ <= position_ + kHalfTaps)
            pullBlock(hostTime + static_cast<double>(frame) * outputStep);

        // The kernel at this frame's fraction, between its two nearest tabulated rows.
        const double at = static_cast<double>(phase_) * kPhases / static_cast<double>(outputRate_);
        const int row = std::min(static_cast<int>(at), kPhases - 1);
        const auto mix = static_cast<float>(at - row);
        const float* below = kernel_.data() + static_cast<std::ptrdiff_t>(row) * 2 * kHalfTaps;
        const float* above = below + 2 * kHalfTaps;
        for (int tap = 0; tap < 2 * kHalfTaps; ++tap) weights_[tap] = below[tap] + mix * (above[tap] - below[tap]);

        const float* input = fifo_.data() + 2 * (position_ - kHalfTaps + 1 - firstFrame_);
        float left = 0;
        float right = 0;
        for (int tap = 0; tap < 2 * kHalfTaps; ++tap) {
            left += weights_[tap] * input[2 * tap];
            right += weights_[tap] * input[2 * tap + 1];
        }
        interleaved[2 * frame] = left;
        interleaved[2 * frame + 1] = right;

        phase_ += inputRate_;
        position_ += phase_ / outputRate_;
        phase_ %= outputRate_;
    }
}

}  // namespace harmolade::audio
