#pragma once
// The stems' way through a segment, on the render thread: waiting for their start, playing, ending a
// loop's pass, counting in and beginning the next pass, and the end of the song. It renders the stems'
// mix stretch by stretch into the time-pitch stage's input, so a loop goes from one pass to the next
// on the frame, whatever the main thread is doing, and never plays past its end. It keeps which file
// frame went in at which input frame, so that the position and every event are reported as they are
// heard, and it places the metronome's and the count-in's clicks where their beats come out.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/playback/engine/EngineCommand.h"
#include "app/playback/engine/EngineEvent.h"
#include "app/playback/engine/PcmBuffer.h"
#include "app/playback/engine/SpscQueue.h"
#include "app/playback/engine/StemNode.h"
#include "app/playback/engine/StemStream.h"

namespace harmolade::audio {

class ClickNode;
class TimePitchNode;

// A metronome beat as the engine clicks it: at a file frame of the first stem, accented on bar starts.
struct MetronomeClick {
    std::int64_t frame = 0;
    bool accent = false;
};
using MetronomeClicks = std::vector<MetronomeClick>;

class StemTransport {
public:
    enum class Phase : std::uint8_t { Idle, Cued, Waiting, Playing, CountIn, Ended };

    StemTransport(std::vector<std::unique_ptr<StemNode>>& stems, TimePitchNode& timePitch,
                  SpscQueue<EngineEvent>& events);

    // While the engine is stopped.
    void setSampleRate(double sampleRate);
    void setClickSounds(std::shared_ptr<const PcmBuffer> accent, std::shared_ptr<const PcmBuffer> beat);
    // The time-pitch stage starts counting its input afresh (the engine started again): what was logged
    // and placed against the old count goes.
    void inputRestarted();

    // Render side: the commands of the transport.
    void cue(std::uint32_t serial, std::int64_t start, std::int64_t end, std::int64_t loopFrom);
    void start(std::uint32_t serial, double hostTime);
    void stop();
    void changeLoop(std::int64_t end, std::int64_t loopFrom, int countInBeats, std::int64_t framesPerBeat);
    void plan(const EngineCommand& command);
    // The metronome's beats, in ascending frames; returns the list it replaces (for the engine to let go).
    const MetronomeClicks* setMetronome(const MetronomeClicks* clicks);

    // Render side: `frames` input frames for the time-pitch stage, the first being input frame
    // `firstFrame`, at `inputHost` on the input clock, `step` seconds apart. Returns how many it filled:
    // fewer when a restart changed the speed, which the stage must take up from the next frame.
    std::int64_t render(float* left, float* right, std::int64_t frames, std::int64_t firstFrame, double inputHost,
                        double step);
    // Whether the stems take in audio now (the stage need not run while they do not).
    bool stemsActive() const { return phase_ == Phase::Waiting || phase_ == Phase::Playing || phase_ == Phase::CountIn; }
    // Hands the clicks that sound in the output block [blockHost, blockHost + frames · step) to the click
    // node, and reports count-in clicks as they sound.
    void sendDueClicks(ClickNode& clickNode, double blockHost, std::int64_t frames, double step, double latency);
    // Reports what the input up to `inputFrame` (where the output heard now came in) brought: restarts,
    // count-in ends and the song's end; returns the file frame heard there and the serial of its segment.
    std::int64_t heardAt(double inputFrame, std::uint32_t& serial);

    Phase phase() const { return phase_; }
    std::uint64_t postponedStarts() const { return postponedStarts_; }

private:
    struct Plan {
        std::int32_t lap = -1;
        float rate = 0;
        std::uint8_t volumeCount = 0;
        float volumes[kPlannedStems] = {};
    };
    // A stretch of input: stems from file frame `file` on, or silence while the stems wait at `file`.
    struct Fed {
        std::int64_t input = 0;
        std::int64_t frames = 0;
        std::int64_t file = 0;
        bool stems = false;
        std::uint32_t serial = 0;
    };
    struct Pending {
        double input = 0;
        const PcmBuffer* buffer = nullptr;
        std::int32_t index = -1;  // of a count-in click; -1 for the metronome
        std::int32_t count = 0;
    };
    struct Heard {
        std::int64_t input = 0;
        EngineEvent event;
    };

    bool stemsReady() const;
    void renderStems(float* left, float* right, std::int64_t frames);
    void declick(float* left, float* right, std::int64_t frames) const;
    void endPass(std::int64_t input);
    void beginPlaying(std::int64_t input);
    void clickBeats(std::int64_t fromFrame, std::int64_t toFrame, std::int64_t input);
    void addClick(double input, const PcmBuffer* buffer, std::int32_t index, std::int32_t count);
    void log(std::int64_t input, std::int64_t frames, bool stems, std::int64_t file);
    void whenHeard(std::int64_t input, const EngineEvent& event);
    EngineEvent event(EngineEvent::Kind kind) const;
    bool loops() const { return loopFrom_ >= 0 && loopFrom_ < passEnd_; }

    std::vector<std::unique_ptr<StemNode>>& stems_;
    TimePitchNode& timePitch_;
    SpscQueue<EngineEvent>& events_;
    double sampleRate_ = 44100;
    std::shared_ptr<const PcmBuffer> accent_, beat_;
    const MetronomeClicks* metronome_ = nullptr;

    Phase phase_ = Phase::Idle;
    std::uint32_t serial_ = 0;
    double startHost_ = 0;
    std::int64_t fileFrame_ = 0;   // the first stem's file frame at the next frame fed (where the stems wait)
    std::int64_t passEnd_ = 0;     // the frame at which the pass (or the segment) ends
    std::int64_t loopFrom_ = -1;
    std::int64_t passPlayed_ = 0;  // frames of the pass under way played so far
    std::int64_t countInLeft_ = 0;
    std::int32_t countInBeats_ = 0;
    std::int64_t framesPerBeat_ = 0;
    std::int32_t lap_ = 0;
    std::uint64_t postponedStarts_ = 0;
    std::array<Plan, 4> plans_{};

    std::array<Fed, 256> fed_{};
    std::size_t fedCount_ = 0;
    std::array<Pending, 64> pending_{};
    std::size_t pendingCount_ = 0;
    std::array<Heard, 16> heard_{};
    std::size_t heardCount_ = 0;
    std::vector<float> stemLeft_, stemRight_;
};

}  // namespace harmolade::audio
