#pragma once
// Where the tuner hears the player: an input that delivers mono blocks of samples on a thread of
// its own. DeviceCapture reads the desktop's input (a JACK server, or the default device through
// PortAudio); tests feed synthetic blocks.

#include <functional>
#include <span>
#include <string>

namespace harmolade {

class AudioCapture {
public:
    enum class Outcome {
        started,
        noDevice,          // nothing to listen to: the tuner stays idle
        permissionDenied,  // the system refused access to the input
        failed,
    };
    struct Start {
        Outcome outcome = Outcome::failed;
        std::string message;  // for the log when it failed
    };
    // One block of `blockFrames` mono samples and the input's sample rate; an empty block when the
    // input has given nothing for a while (it went quiet or away).
    using BlockHandler = std::function<void(std::span<const float> block, double sampleRate)>;

    virtual ~AudioCapture() = default;

    // Starts handing blocks to `onBlock` on the capture's own thread.
    virtual Start start(int blockFrames, BlockHandler onBlock) = 0;
    // Stops; returns after the last call of the handler has finished. Harmless when not started.
    virtual void stop() = 0;
};

}  // namespace harmolade
