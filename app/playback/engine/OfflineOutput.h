#pragma once
// Renders the engine's output into buffers on the calling thread, with a virtual host clock that
// advances by exactly the frames rendered. Tests and the stem-render tool drive the engine with it.

#include <cstdint>
#include <vector>

#include "app/playback/engine/OutputDriver.h"

namespace harmolade::audio {

class OfflineOutput final : public OutputDriver {
public:
    static constexpr std::int64_t kBlockFrames = 512;  // like a sound device's period

    OfflineOutput() = default;
    // The host clock reads `outputLatency` seconds behind the time at which the frames rendered next
    // are heard, as on a sound device whose buffers are filled ahead of playing them.
    explicit OfflineOutput(double outputLatency) : outputLatency_(outputLatency) {}

    Result<void> start(AudioEngine& engine, double sampleRate) override;
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    double hostTime() const override;
    bool rendersOffline() const override { return true; }

    // `frames` interleaved stereo frames; silence when the engine is not running (the clock still moves).
    std::vector<float> render(std::int64_t frames);
    void render(float* interleaved, std::int64_t frames);
    std::int64_t framesRendered() const { return frames_; }

private:
    AudioEngine* engine_ = nullptr;
    double sampleRate_ = 44100;
    bool running_ = false;
    double outputLatency_ = 0;
    std::int64_t frames_ = 0;
    double clockAtRateChange_ = 0;
    std::int64_t framesAtRateChange_ = 0;
};

}  // namespace harmolade::audio
