#pragma once
// A small audio graph pulled from one render callback:
//   stem nodes → submix (per-stem volume) → time-pitch → main mixer → output
//   click node ─────────────────────────────────────────↗
// The main thread changes the graph only while the engine is stopped; while it runs, everything the
// main thread asks goes to the render thread through a lock-free queue. The render thread never
// allocates, locks or reads files: stems come through the prefetcher's rings.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/playback/engine/ClickNode.h"
#include "app/playback/engine/EngineCommand.h"
#include "app/playback/engine/OutputDriver.h"
#include "app/playback/engine/Prefetcher.h"
#include "app/playback/engine/SpscQueue.h"
#include "app/playback/engine/StemNode.h"
#include "app/playback/engine/TimePitchNode.h"
#include "core/Result.h"

namespace harmolade::audio {

class AudioEngine {
public:
    static constexpr int kMaxBlock = 1024;

    explicit AudioEngine(std::unique_ptr<OutputDriver> driver);
    // Stops the output before any node goes away.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Graph changes, while stopped.
    void setSampleRate(double sampleRate);
    StemNode& attachStem(std::unique_ptr<StemStream> stream);
    void detachStems();
    const std::vector<std::unique_ptr<StemNode>>& stems() const { return stems_; }
    ClickNode& clickNode() { return clickNode_; }

    Result<void> start();
    void stop();
    bool isRunning() const { return running_; }
    double sampleRate() const { return sampleRate_; }
    double hostTime() const { return driver_->hostTime(); }
    OutputDriver& driver() { return *driver_; }

    // Time-pitch stage: speed factor (> 0) and transposition in cents.
    void setRate(float rate);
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

    // Main thread: the stems' player times as last reported, together with the host time at which
    // they held on the time-pitch stage's input clock (the stems are heard the latency later).
    // `read` takes the player times; it is repeated if a report came in meanwhile, so the two
    // always belong to one render.
    template <class Read>
    double readReport(Read&& read) const;

    // Output side: `frames` interleaved stereo frames whose first frame is heard at `hostTime`.
    void render(float* interleaved, std::int64_t frames, double hostTime);
    // How often the output's clock moved on by more than the frames rendered (cycles a late render
    // thread missed), and by how many seconds in all, since the engine was made.
    std::uint64_t outputClockJumps() const { return clockJumps_.load(std::memory_order_relaxed); }
    double outputClockJumpSeconds() const { return clockJumpSeconds_.load(std::memory_order_relaxed); }
    // Chunks by which a start of the stems was moved later because a stem's first frames were not read.
    std::uint64_t postponedStarts() const { return postponedStarts_.load(std::memory_order_relaxed); }
    Prefetcher& prefetcher() { return prefetcher_; }

    // Used by the nodes.
    void send(const EngineCommand& command);
    void wakePrefetcher() { prefetcher_.wake(); }
    std::uint64_t retain(std::shared_ptr<const PcmBuffer> buffer);
    void releaseFromRender(std::uint64_t bufferId);

private:
    void apply(const EngineCommand& command);
    void drainCommands();
    void collectReleasedBuffers();
    void followOutputClock(double hostTime);
    void holdStartsNotReady(double hostTime, std::int64_t frames, double step);
    void renderSubmix(float* left, float* right, std::int64_t frames, std::int64_t firstFrame, double hostTime,
                      double step);
    void publishStems();

    std::unique_ptr<OutputDriver> driver_;
    double sampleRate_ = 44100;
    bool running_ = false;
    double renderedUntil_ = 0;  // host time where the last render ended
    bool rendered_ = false;     // a render ran since the start
    std::atomic<std::uint64_t> clockJumps_{0};
    std::atomic<double> clockJumpSeconds_{0};
    std::atomic<std::uint64_t> postponedStarts_{0};
    // The report of the stems' positions: odd while being written.
    std::atomic<std::uint64_t> reportSequence_{0};
    std::atomic<double> reportedHost_{0};
    // What the last render left for earliestStart(): the input clock's next time, the input not yet
    // analysed (a slower speed set since then moves it later) and the speed it was taken in at.
    std::atomic<double> nextInputHost_{0};
    std::atomic<double> unanalysedFrames_{0};
    std::atomic<float> renderedRate_{1.0F};
    std::int64_t idleFrames_ = 0;  // output frames since the last stem stopped playing
    float rate_ = 1.0F;
    float cents_ = 0.0F;

    SpscQueue<EngineCommand> commands_{4096};
    SpscQueue<std::uint64_t> released_{4096};
    std::unordered_map<std::uint64_t, std::shared_ptr<const PcmBuffer>> retained_;
    std::uint64_t nextBufferId_ = 1;

    std::vector<std::unique_ptr<StemNode>> stems_;
    ClickNode clickNode_{*this};
    TimePitchNode timePitch_;

    // Render scratch, sized once.
    std::vector<float> mixLeft_, mixRight_, stemLeft_, stemRight_;
    std::vector<float> outLeft_, outRight_, clickLeft_, clickRight_;

    Prefetcher prefetcher_;  // last: its thread stops before the streams it reads go away
};

template <class Read>
double AudioEngine::readReport(Read&& read) const {
    for (;;) {
        const auto before = reportSequence_.load(std::memory_order_acquire);
        if (before % 2 == 1) {  // the render thread is writing a few numbers right now
            std::this_thread::yield();
            continue;
        }
        const double host = reportedHost_.load(std::memory_order_relaxed);
        read();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (reportSequence_.load(std::memory_order_relaxed) == before) return host;
    }
}

}  // namespace harmolade::audio
