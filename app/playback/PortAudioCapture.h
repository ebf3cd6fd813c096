#pragma once
// The default input device through PortAudio, read in blocks by a thread of its own. PortAudio is
// started for each capture, so a device plugged in since the last one is found.

#include <atomic>
#include <thread>

#include "app/playback/AudioCapture.h"

namespace harmolade {

class PortAudioCapture final : public AudioCapture {
public:
    PortAudioCapture() = default;
    ~PortAudioCapture() override;
    PortAudioCapture(const PortAudioCapture&) = delete;
    PortAudioCapture& operator=(const PortAudioCapture&) = delete;

    Start start(int blockFrames, BlockHandler onBlock) override;
    void stop() override;

private:
    void read(int blockFrames, double sampleRate, BlockHandler onBlock);

    void* stream_ = nullptr;
    bool initialized_ = false;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace harmolade
