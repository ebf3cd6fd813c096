#pragma once
// The thread that turns a capture's ring of mono samples into the tuner's blocks. It waits with a
// timeout, never on the device: an input that has gone quiet (its server died, its device went)
// hands on an empty block every half second, so the tuner clears its reading as for silence.

#include <atomic>
#include <memory>
#include <thread>

#include "app/playback/AudioCapture.h"
#include "app/playback/engine/SampleRing.h"

namespace harmolade {

class CaptureReader {
public:
    CaptureReader() = default;
    ~CaptureReader() { stop(); }
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    void start(std::shared_ptr<audio::SampleRing> ring, int blockFrames, double sampleRate,
               AudioCapture::BlockHandler onBlock);
    // Returns after the last call of the handler has finished.
    void stop();

private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace harmolade
