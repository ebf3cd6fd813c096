#pragma once
// Output to the default sound device through PortAudio. A device that will not run at the engine's
// rate runs at its own, and the engine's output is converted to it here: the engine and its clocks
// keep the stems' rate.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/playback/engine/OutputDriver.h"
#include "app/playback/engine/RateConvertingPull.h"

namespace harmolade::audio {

class PortAudioOutput final : public OutputDriver {
public:
    PortAudioOutput() = default;
    ~PortAudioOutput() override;
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    Result<void> start(AudioEngine& engine, double sampleRate) override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }
    double hostTime() const override;
    void setStreamLostHandler(std::function<void()> handler) override;
    // The rate the device runs at while started: the engine's, or the device's own when it refused that.
    double deviceSampleRate() const { return deviceRate_; }

private:
    struct Callbacks;
    friend struct Callbacks;

    AudioEngine* engine_ = nullptr;
    void* stream_ = nullptr;
    double deviceRate_ = 0;
    std::unique_ptr<RateConvertingPull> converter_;  // only while the rates differ
    bool initialized_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex handlerMutex_;
    std::function<void()> onStreamLost_;
};

}  // namespace harmolade::audio
