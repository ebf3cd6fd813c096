#pragma once
// The input of a JACK server through libjack: a client with one input port, connected to the
// server's capture ports (JACK sums them: a mixdown to mono). The process callback copies into a
// ring that a reader thread turns into blocks; a server that dies only leaves the ring empty.

#include <memory>
#include <string>

#include "app/playback/AudioCapture.h"
#include "app/playback/CaptureReader.h"

namespace harmolade {

class JackCapture final : public AudioCapture {
public:
    // The client's name on the server; the server adds a number when it is taken.
    static constexpr const char* kClientName = "harmolade-tuner";
    static constexpr const char* kPortName = "in";

    JackCapture() = default;
    ~JackCapture() override;
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    // noDevice when no JACK server answers.
    Start start(int blockFrames, BlockHandler onBlock) override;
    void stop() override;

    // The input port's full name while started, for connecting a source to it.
    std::string portName() const;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
    CaptureReader reader_;
};

}  // namespace harmolade
