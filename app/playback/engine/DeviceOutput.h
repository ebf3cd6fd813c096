#pragma once
// The sound output of a desktop: its JACK server when one answers (through libjack), otherwise the
// default device through PortAudio (ALSA, PulseAudio, PipeWire's ALSA device). Chosen afresh at each
// start, so a server that died or came back since the last start is found. Whether PortAudio has a
// device is also asked on the audio control thread in the background: a start after a JACK server
// died does not wait for PortAudio to list devices when it last found none, and asks again.

#include <atomic>
#include <memory>

#include "app/playback/engine/JackOutput.h"
#include "app/playback/engine/PortAudioOutput.h"

namespace harmolade::audio {

class DeviceOutput final : public OutputDriver {
public:
    DeviceOutput();
    ~DeviceOutput() override;

    Result<void> start(AudioEngine& engine, double sampleRate) override;
    void stop() override;
    bool isRunning() const override { return active_ && active_->isRunning(); }
    double hostTime() const override;
    void setStreamLostHandler(StreamLostHandler handler) override;
    bool deviceGone() const override;

    // What plays while started: the JACK output, or PortAudio's (null for the other).
    const JackOutput* jack() const { return active_ == jack_.get() ? jack_.get() : nullptr; }
    const PortAudioOutput* portAudio() const { return active_ == portAudio_.get() ? portAudio_.get() : nullptr; }
    const JackOutput& jackOutput() const { return *jack_; }

private:
    struct PortAudioProbe {
        std::atomic<int> found{-1};  // -1: not asked yet; 0: no device; 1: a device
        std::atomic<bool> pending{false};
    };
    void probePortAudioLater();

    std::shared_ptr<PortAudioProbe> probe_ = std::make_shared<PortAudioProbe>();
    std::unique_ptr<JackOutput> jack_;
    std::unique_ptr<PortAudioOutput> portAudio_;
    OutputDriver* active_ = nullptr;
};

}  // namespace harmolade::audio
