#pragma once
// Output to the default sound device through PortAudio.

#include <atomic>
#include <functional>
#include <mutex>

#include "app/playback/engine/OutputDriver.h"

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

private:
    struct Callbacks;
    friend struct Callbacks;

    AudioEngine* engine_ = nullptr;
    void* stream_ = nullptr;
    bool initialized_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex handlerMutex_;
    std::function<void()> onStreamLost_;
};

}  // namespace harmolade::audio
