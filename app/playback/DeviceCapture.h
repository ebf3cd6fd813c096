#pragma once
// The desktop's input for the tuner: its JACK server when one answers (through libjack), otherwise
// the default device through PortAudio. Chosen afresh at each start.

#include "app/playback/JackCapture.h"
#include "app/playback/PortAudioCapture.h"

namespace harmolade {

class DeviceCapture final : public AudioCapture {
public:
    Start start(int blockFrames, BlockHandler onBlock) override {
        stop();
        auto started = jack_.start(blockFrames, onBlock);
        if (started.outcome != Outcome::noDevice) return started;
        return portAudio_.start(blockFrames, std::move(onBlock));
    }
    void stop() override {
        jack_.stop();
        portAudio_.stop();
    }

    const JackCapture& jack() const { return jack_; }

private:
    JackCapture jack_;
    PortAudioCapture portAudio_;
};

}  // namespace harmolade
