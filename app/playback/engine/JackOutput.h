#pragma once
// Output to a JACK server through libjack: a client with two output ports connected to the server's
// playback ports, whose process callback pulls the engine's mix. A server that dies is noticed by
// libjack's shutdown callback (and by the callback going silent); its client is closed on the audio
// control thread, and the next start opens a new one once a server answers again. A server at
// another rate than the engine's gets the mix converted to its rate.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/playback/engine/OutputDriver.h"

namespace harmolade::audio {

class JackOutput final : public OutputDriver {
public:
    JackOutput() = default;
    ~JackOutput() override;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // Fails at once when no JACK server answers.
    Result<void> start(AudioEngine& engine, double sampleRate) override;
    // Returns at once: the render calls are shut out here. The client is closed on the control thread,
    // unless the next output to start takes it over within a moment (see JackOutput.cpp).
    void stop() override;
    bool isRunning() const override { return connection_ != nullptr; }
    double hostTime() const override;
    void setStreamLostHandler(StreamLostHandler handler) override;
    bool deviceGone() const override { return !connection_ && serverWentAway_; }

    // While started: the server's rate, and the client's name there.
    double deviceSampleRate() const;
    std::string clientName() const;
    // Frames handed to the server since this output was made, over every start.
    std::uint64_t framesPlayed() const { return framesPlayed_->load(std::memory_order_relaxed); }

    // JACK clients opened by outputs of this process, for tests and benchmarks.
    static std::uint64_t clientsOpened();

    struct Connection;

private:
    void bind(const std::shared_ptr<Connection>& c, AudioEngine& engine, double sampleRate);
    void adopt(std::shared_ptr<Connection> c);

    std::shared_ptr<Connection> connection_;
    bool serverWentAway_ = false;  // the last client's server shut down under it
    std::shared_ptr<std::atomic<std::uint64_t>> framesPlayed_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::mutex handlerMutex_;
    StreamLostHandler onStreamLost_;
};

}  // namespace harmolade::audio
