#pragma once
// Output to the default sound device through PortAudio (ALSA, PulseAudio, PipeWire's ALSA device;
// never JACK, see JackOutput). A device that will not run at the engine's rate runs at its own, and
// the engine's output is converted to it here: the engine and its clocks keep the stems' rate.
//
// Every PortAudio call runs on the audio control thread. A start waits for it at most two seconds;
// a stop only shuts the render calls out and leaves the stream's end to that thread. A stream whose
// callback stops coming (a device unplugged, a server gone) is reported lost within about a second.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
    void setStreamLostHandler(StreamLostHandler handler) override;
    // The rate the device runs at while started: the engine's, or the device's own when it refused that.
    double deviceSampleRate() const;

    struct Stream;

private:
    std::shared_ptr<Stream> stream_;
    std::mutex handlerMutex_;
    StreamLostHandler onStreamLost_;
};

}  // namespace harmolade::audio
