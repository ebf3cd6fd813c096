#pragma once
// A small audio graph pulled from one render callback:
//   stem nodes → submix (per-stem volume) → time-pitch → main mixer → output
//   click node ─────────────────────────────────────────↗
// The stems move together, through a transport on the render thread: cued at a segment, started at a
// host time, through a loop's passes (each restart with its count-in and the changes planned for it)
// to the segment's end, all on the render thread's own clock. The main thread changes the graph only
// while the engine is stopped; while it runs, everything the main thread asks goes to the render
// thread through a lock-free queue, and what the render thread did comes back through another, once
// it is heard. The render thread never allocates, locks or reads files: stems come through the
// prefetcher's rings.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/playback/engine/ClickNode.h"
#include "app/playback/engine/EngineCommand.h"
#include "app/playback/engine/EngineEvent.h"
#include "app/playback/engine/OutputDriver.h"
#include "app/playback/engine/Prefetcher.h"
#include "app/playback/engine/SpscQueue.h"
#include "app/playback/engine/StemNode.h"
#include "app/playback/engine/StemTransport.h"
#include "app/playback/engine/TimePitchNode.h"
#include "core/Result.h"

namespace harmolade::audio {

class AudioEngine {
public:
    static constexpr int kMaxBlock = 1024;

    // What a loop restart changes for the pass it begins: the speed (0: none) and every stem's volume
    // (none: none), worked out ahead by the main thread.
    struct PassPlan {
        int lap = 0;  // the restart, 1 for the first of the segment
        float rate = 0;
        std::vector<float> volumes;  // in the order of stems()
    };
    // The count-in before each pass of a loop: clicks and input frames from one to the next.
    struct RestartCountIn {
        int beats = 0;
        std::int64_t framesPerBeat = 0;
    };

    explicit AudioEngine(std::unique_ptr<OutputDriver> driver);
    // Stops the output before any node goes away.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Graph changes, while stopped.
    void setSampleRate(double sampleRate);
    StemNode& attachStem(std::unique_ptr<StemStream> stream);
    void detachStems();
    void setClickSounds(std::shared_ptr<const PcmBuffer> accent, std::shared_ptr<const PcmBuffer> beat);
    const std::vector<std::unique_ptr<StemNode>>& stems() const { return stems_; }
    ClickNode& clickNode() { return clickNode_; }

    Result<void> start();
    void stop();
    bool isRunning() const { return running_; }
    double sampleRate() const { return sampleRate_; }
    double hostTime() const { return driver_->hostTime(); }
    OutputDriver& driver() { return *driver_; }

    // The stems' transport (main thread).
    // Every stem reads `program` ahead; they wait at its start until startStems(). Returns the
    // segment's serial, which the position and the events of the segment carry.
    std::uint32_t scheduleStems(const StemStream::Program& program);
    // The scheduled stems start when the input clock reads `hostTime` (later when a stem's first frames
    // are not read by then).
    void startStems(double hostTime);
    // The stems stop and drop what was scheduled.
    void stopStems();
    // The loop of the segment under way changes (it is cleared when `loopFrom` is negative): the pass
    // ends at `end` from now on, and loops from `loopFrom` with `countIn` before each pass.
    void changeLoop(std::int64_t end, std::int64_t loopFrom, RestartCountIn countIn);
    // What the restart `plan.lap` of the segment under way changes; replaces an earlier plan for it.
    void planRestart(const PassPlan& plan);
    // The metronome's beats, in ascending file frames; an empty list turns it off.
    void setMetronome(std::vector<MetronomeClick> clicks);
    // What the render thread did, in order, once heard; none when nothing is new.
    std::optional<EngineEvent> nextEvent() { return events_.pop(); }
    // The first stem's file frame heard now (on the time-pitch stage's input clock: the stems come out
    // its latency later), for the segment of `serial`; none before that segment is heard.
    std::optional<std::int64_t> heardFrame(std::uint32_t serial) const;
    std::uint32_t segmentSerial() const { return serial_; }

    // Time-pitch stage: speed factor (> 0) and transposition in cents.
    void setRate(float rate);
    // A speed a loop restart set on the render thread by itself: only noted here.
    void noteRate(float rate) { rate_ = rate; }
    void setPitchCents(float cents);
    float rate() const { return rate_; }
    float pitchCents() const { return cents_; }
    // How much later than the click node the stems are heard.
    double timePitchLatency() const { return timePitch_.latencySeconds(); }

    // The earliest host time at which a stem told to start now still starts on time: the
    // time-pitch stage has taken in its input up to about then (about 47 ms ÷ speed ahead of what
    // is heard), plus, on a sound device, what a render in progress may still take in. 0 when
    // anything goes.
    double earliestStart() const;

    // Output side: `frames` interleaved stereo frames whose first frame is heard at `hostTime`.
    void render(float* interleaved, std::int64_t frames, double hostTime);
    // How often the output's clock moved on by more than the frames rendered (cycles a late render
    // thread missed), and by how many seconds in all, since the engine was made.
    std::uint64_t outputClockJumps() const { return clockJumps_.load(std::memory_order_relaxed); }
    double outputClockJumpSeconds() const { return clockJumpSeconds_.load(std::memory_order_relaxed); }
    // Chunks by which a start of the stems (or of a loop's pass) was moved later because a stem's
    // first frames were not read.
    std::uint64_t postponedStarts() const { return postponedStarts_.load(std::memory_order_relaxed); }
    Prefetcher& prefetcher() { return prefetcher_; }
    // Tests: the next render begins this much later, as a render thread the system kept from running.
    void delayNextRender(std::chrono::milliseconds delay) { renderDelayMs_.store(delay.count(), std::memory_order_relaxed); }

    // Used by the nodes.
    void send(const EngineCommand& command);
    void wakePrefetcher() { prefetcher_.wake(); }
    std::uint64_t retain(std::shared_ptr<const void> held);
    void releaseFromRender(std::uint64_t bufferId);

private:
    void apply(const EngineCommand& command);
    void drainCommands();
    void collectReleasedBuffers();
    void followOutputClock(double hostTime);
    void publishPosition();

    std::unique_ptr<OutputDriver> driver_;
    double sampleRate_ = 44100;
    bool running_ = false;
    std::uint32_t serial_ = 0;  // main thread: the last segment scheduled
    double renderedUntil_ = 0;  // host time where the last render ended
    bool rendered_ = false;     // a render ran since the start
    std::atomic<std::uint64_t> clockJumps_{0};
    std::atomic<double> clockJumpSeconds_{0};
    std::atomic<std::uint64_t> postponedStarts_{0};
    // The position heard: the file frame and its segment's serial, one 64-bit word each, written
    // together under a sequence that is odd while being written.
    std::atomic<std::uint64_t> positionSequence_{0};
    std::atomic<std::int64_t> heardFrame_{0};
    std::atomic<std::uint32_t> heardSerial_{0};
    // What the last render left for earliestStart(): the input clock's next time, the input not yet
    // analysed (a slower speed set since then moves it later) and the speed it was taken in at.
    std::atomic<double> nextInputHost_{0};
    std::atomic<double> unanalysedFrames_{0};
    std::atomic<float> renderedRate_{1.0F};
    std::int64_t idleFrames_ = 0;  // output frames since the stems last took in audio
    float rate_ = 1.0F;
    float cents_ = 0.0F;
    std::atomic<std::int64_t> renderDelayMs_{0};

    SpscQueue<EngineCommand> commands_{4096};
    SpscQueue<std::uint64_t> released_{4096};
    SpscQueue<EngineEvent> events_{1024};
    std::unordered_map<std::uint64_t, std::shared_ptr<const void>> retained_;
    std::uint64_t nextBufferId_ = 1;
    std::uint64_t metronomeId_ = 0;  // render side: the retained list the transport clicks

    std::vector<std::unique_ptr<StemNode>> stems_;
    ClickNode clickNode_{*this};
    TimePitchNode timePitch_;
    StemTransport transport_{stems_, timePitch_, events_};

    // Render scratch, sized once.
    std::vector<float> outLeft_, outRight_, clickLeft_, clickRight_;

    Prefetcher prefetcher_;  // last: its thread stops before the streams it reads go away
};

}  // namespace harmolade::audio
