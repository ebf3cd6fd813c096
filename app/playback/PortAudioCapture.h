#pragma once
// The default input device through PortAudio (ALSA, PulseAudio, PipeWire's ALSA device; never JACK,
// see JackCapture). A callback stream of the device's own channels (two at most) mixed down to mono
// into a ring that a reader thread turns into blocks: PortAudio's blocking reads write past the
// buffer on some host APIs and never return once a device dies. Every PortAudio call runs on the
// audio control thread; PortAudio is started for each capture, so a device plugged in since is found.

#include <memory>

#include "app/playback/AudioCapture.h"
#include "app/playback/CaptureReader.h"

namespace harmolade {

class PortAudioCapture final : public AudioCapture {
public:
    PortAudioCapture() = default;
    ~PortAudioCapture() override;
    PortAudioCapture(const PortAudioCapture&) = delete;
    PortAudioCapture& operator=(const PortAudioCapture&) = delete;

    Start start(int blockFrames, BlockHandler onBlock) override;
    void stop() override;

    struct Stream;

private:
    std::shared_ptr<Stream> stream_;
    CaptureReader reader_;
};

}  // namespace harmolade
