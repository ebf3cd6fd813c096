/*
 * Pulls the mix on the caller's thread in blocks of at most kBlockFrames, timed by a count of
 * rendered frames, so each block gets a later time stamp.
 */
#include "app/playback/engine/OfflineOutput.h"

#include <algorithm>

#include "app/playback/engine/AudioEngine.h"

namespace harmolade::audio {

Result<void> OfflineOutput::start(AudioEngine& engine, double sampleRate) {
    // Taken before sampleRate_ changes, so past frames keep their old rate and the clock doesn't
    // jump: 44100 frames at 44100 Hz, then 24000 at 48000 Hz, read 1.5 s.
    clockAtRateChange_ = hostTime();
    framesAtRateChange_ = frames_;
    engine_ = &engine;
    sampleRate_ = sampleRate;
    running_ = true;
    return {};
}

double OfflineOutput::hostTime() const {
    return clockAtRateChange_ + static_cast<double>(frames_ - framesAtRateChange_) / sampleRate_;
}

std::vector<float> OfflineOutput::render(std::int64_t frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * std::max<std::int64_t>(0, frames)));
    render(out.data(), frames);
    return out;
}

void OfflineOutput::render(float* interleaved, std::int64_t frames) {
    for (std::int64_t done = 0; done < frames;) {
        const auto n = std::min(kBlockFrames, frames - done);
        if (running_ && engine_)
            engine_->render(interleaved + 2 * done, n, hostTime() + outputLatency_);
        else
            std::fill_n(interleaved + 2 * done, 2 * n, 0.0F);
        frames_ += n;
        done += n;
    }
}

}  // namespace harmolade::audio
