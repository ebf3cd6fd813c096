#pragma once
// Where the engine's mix goes: a sound device, or buffers rendered on demand. The driver calls
// AudioEngine::render() with the host time at which the first frame of each buffer is heard.

#include <functional>
#include <string>

#include "core/Result.h"

namespace harmolade::audio {

class AudioEngine;

// Called with why the stream was lost, in words for the log.
using StreamLostHandler = std::function<void(const std::string& reason)>;

class OutputDriver {
public:
    virtual ~OutputDriver() = default;

    virtual Result<void> start(AudioEngine& engine, double sampleRate) = 0;
    // Returns after the last render call has finished.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Seconds on the clock that the render time stamps use.
    virtual double hostTime() const = 0;
    // True when render calls come from the thread that drives the engine rather than a real-time
    // thread, so the engine may read files inside them and never has to wait for the prefetcher.
    virtual bool rendersOffline() const { return false; }
    // Called from an audio thread when the stream ended on its own (the device went away, or stopped
    // calling it), with the reason.
    virtual void setStreamLostHandler(StreamLostHandler handler) { (void)handler; }
    // After a stop: whether the stream was lost because the device itself went away (a sound server
    // that shut down), so that starting again at once would only fail.
    virtual bool deviceGone() const { return false; }
};

}  // namespace harmolade::audio
