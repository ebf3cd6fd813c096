#pragma once
// Speed without pitch change and transposition in cents, on Rubber Band in real-time mode.
// It pulls its input from upstream as the stretcher asks for it, and keeps an input clock: the host
// time of each input frame is the time it comes out at, minus the stretcher's delay. Nodes upstream
// start against that clock, so a stem started at host time T is heard at T + latency.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace harmolade::audio {

class TimePitchNode {
public:
    static constexpr int kMaxChunk = 4096;

    TimePitchNode();
    ~TimePitchNode();
    TimePitchNode(const TimePitchNode&) = delete;
    TimePitchNode& operator=(const TimePitchNode&) = delete;

    // While the engine is stopped: a fresh stretcher at the rate and pitch last set.
    void prepare(double sampleRate);
    double latencySeconds() const { return latency_.load(std::memory_order_relaxed); }
    // Render side: the input frame (counted from the first real input) that lines up with `hostTime`
    // on the input clock.
    double inputFrameAt(double hostTime) const;
    // Render side: the time on the input clock of input frame `frame` (fed already, or to come at the
    // speed now set); the frame comes out of the stage the latency later.
    double hostOfInputFrame(double frame) const;
    // Render side: the input clock's time of the next frame the stage will take in; none before
    // its first render. Upstream frames for earlier times are already in the stretcher.
    std::optional<double> nextInputHost() const;
    // Render side, after a render that ended at `hostTime`: the input frames taken in but not
    // analysed yet, which a speed change would move on the input clock.
    double unanalysedFrames(double hostTime) const;
    float appliedRate() const { return rate_; }

    // Render side.
    void applyRate(float rate);
    void applyPitchCents(float cents);
    // Renders `frames` output frames heard from `hostTime` on; `pull(left, right, count, firstFrame,
    // inputHost, step)` fills upstream frames and returns how many: fewer than asked when the speed
    // changes at that frame, which the stage then takes up before it pulls the rest.
    template <class Pull>
    void render(float* left, float* right, std::int64_t frames, double hostTime, Pull&& pull);
    // Silence without running the stretcher, once its input has long been silent: the input clock
    // moves on with the output, as if the stretcher had turned silence into silence.
    void renderIdle(float* left, float* right, std::int64_t frames);
    // Render side: the output's clock moved by `seconds` more (or less) than the frames rendered, so
    // every input frame not heard yet comes out that much later (or earlier).
    void moveClock(double seconds);

private:
    // Where an input chunk began on the input clock; the chunks fed recently map host times back
    // to input frames, so a speed change does not move the frames already fed.
    struct Anchor {
        double host = 0;
        double frame = 0;
        double step = 0;
    };
    static constexpr std::size_t kAnchors = 64;

    void remember(const Anchor& anchor);
    void applyPendingRatios(double hostTime);
    void retime(double hostTime, std::int64_t produced);
    void feed(std::int64_t frames);
    std::int64_t available() const;
    std::int64_t samplesRequired() const;
    void retrieve(float* left, float* right, std::int64_t frames);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    double sampleRate_ = 44100;
    float rate_ = 1.0F;
    float cents_ = 0.0F;
    bool ratiosChanged_ = false;
    bool needsClock_ = true;
    double inputHost_ = 0;
    std::int64_t inputFrames_ = 0;
    std::array<Anchor, kAnchors> anchors_{};
    std::size_t anchorCount_ = 0;
    std::vector<float> inLeft_, inRight_;
    std::atomic<double> latency_{0};
};

template <class Pull>
void TimePitchNode::render(float* left, float* right, std::int64_t frames, double hostTime, Pull&& pull) {
    if (!stretcher_) {
        std::fill(left, left + frames, 0.0F);
        std::fill(right, right + frames, 0.0F);
        return;
    }
    applyPendingRatios(hostTime);
    if (needsClock_) {
        inputHost_ = hostTime;
        needsClock_ = false;
    }
    // Extreme speeds could ask for more input than a render can give; the rest is then silent.
    for (int rounds = 0; available() < frames && rounds < 64; ++rounds) {
        std::int64_t count = samplesRequired();
        if (count <= 0) count = 256;
        if (count > kMaxChunk) count = kMaxChunk;
        const double step = 1.0 / (sampleRate_ * static_cast<double>(rate_));
        remember(Anchor{inputHost_, static_cast<double>(inputFrames_), step});
        const std::int64_t got = std::clamp<std::int64_t>(pull(inLeft_.data(), inRight_.data(), count, inputFrames_, inputHost_, step), 0, count);
        inputHost_ += static_cast<double>(got) * step;
        inputFrames_ += got;
        if (got > 0) feed(got);
        applyPendingRatios(hostTime);
    }
    retrieve(left, right, frames);
}

}  // namespace harmolade::audio
