/*
 * Serves frame ranges from one planar array, filling whatever lies outside the recording with
 * zeros.
 */
#include "core/separation/InMemoryPCMSource.h"

#include <algorithm>

#include "core/Precondition.h"

namespace harmolade {

InMemoryPCMSource::InMemoryPCMSource(std::vector<float> samples, std::int64_t channelCount)
    : samples_(std::move(samples)), channelCount_(channelCount) {
    HARMOLADE_PRECONDITION(channelCount > 0);
    // Also the distance between channels: 7 samples in 2 channels give 3 frames, channel 1 starts
    // at index 3 and the last sample is never read.
    frameCount_ = static_cast<std::int64_t>(samples_.size()) / channelCount_;
}

Result<std::vector<float>> InMemoryPCMSource::read(std::int64_t start, std::int64_t count) {
    HARMOLADE_PRECONDITION(count >= 0);
    std::vector<float> out(static_cast<std::size_t>(channelCount_ * count), 0.0F);
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    // With 10 frames, start −2 and count 5, frames 0 to 2 are copied to positions 2 to 4.
    const std::int64_t to = std::min(frameCount_, start + count);
    if (from >= to) return out;
    for (std::int64_t c = 0; c < channelCount_; ++c)
        std::copy(samples_.begin() + c * frameCount_ + from, samples_.begin() + c * frameCount_ + to,
                  out.begin() + c * count + (from - start));
    return out;
}

}  // namespace harmolade
