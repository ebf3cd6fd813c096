#include "app/playback/engine/AudioEngine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <thread>

namespace harmolade::audio {

namespace {
// Host times of one device wobble by less than this from buffer to buffer.
constexpr double kClockSlack = 0.0005;
}  // namespace

AudioEngine::AudioEngine(std::unique_ptr<OutputDriver> driver)
    : driver_(std::move(driver)),
      mixLeft_(TimePitchNode::kMaxChunk),
      mixRight_(TimePitchNode::kMaxChunk),
      stemLeft_(TimePitchNode::kMaxChunk),
      stemRight_(TimePitchNode::kMaxChunk),
      outLeft_(kMaxBlock),
      outRight_(kMaxBlock),
      clickLeft_(kMaxBlock),
      clickRight_(kMaxBlock) {
    assert(driver_);
}

AudioEngine::~AudioEngine() {
    stop();
    for (auto& stem : stems_) prefetcher_.remove(&stem->stream());
}

void AudioEngine::setSampleRate(double sampleRate) {
    assert(!running_ && sampleRate > 0);
    sampleRate_ = sampleRate;
}

StemNode& AudioEngine::attachStem(std::unique_ptr<StemStream> stream) {
    assert(!running_);
    auto node = std::make_unique<StemNode>(*this, std::move(stream));
    prefetcher_.add(&node->stream());
    stems_.push_back(std::move(node));
    return *stems_.back();
}

void AudioEngine::detachStems() {
    assert(!running_);
    for (auto& stem : stems_) prefetcher_.remove(&stem->stream());
    stems_.clear();
}

Result<void> AudioEngine::start() {
    if (running_) return {};
    timePitch_.prepare(sampleRate_);
    idleFrames_ = 0;
    rendered_ = false;
    nextInputHost_.store(0, std::memory_order_relaxed);
    auto started = driver_->start(*this, sampleRate_);
    if (!started) return started;
    running_ = true;
    return {};
}

void AudioEngine::stop() {
    if (!running_) return;
    driver_->stop();
    running_ = false;
    drainCommands();  // nothing renders now: what was queued takes effect here
    publishStems();
    collectReleasedBuffers();
}

double AudioEngine::earliestStart() const {
    const double next = nextInputHost_.load(std::memory_order_acquire);
    if (next == 0) return 0;
    // A slower speed set since the last render stretches the input not analysed yet: the stage's
    // input clock will move on by that much when it takes the speed up.
    const double frameNow = 1.0 / (sampleRate_ * static_cast<double>(rate_));
    const double frameThen = 1.0 / (sampleRate_ * static_cast<double>(renderedRate_.load(std::memory_order_relaxed)));
    return next + unanalysedFrames_.load(std::memory_order_relaxed) * std::max(0.0, frameNow - frameThen);
}

void AudioEngine::setRate(float rate) {
    assert(rate > 0 && std::isfinite(rate));
    rate_ = rate;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Rate;
    command.value = rate;
    send(command);
}

void AudioEngine::setPitchCents(float cents) {
    cents_ = cents;
    EngineCommand command;
    command.kind = EngineCommand::Kind::PitchCents;
    command.value = cents;
    send(command);
}

void AudioEngine::send(const EngineCommand& command) {
    collectReleasedBuffers();
    if (!running_) {
        apply(command);  // no render thread: the main thread owns the render state
        publishStems();
        return;
    }
    if (commands_.push(command)) return;
    if (driver_->rendersOffline()) {
        // Renders run on this thread: what is queued can take effect here.
        drainCommands();
        commands_.push(command);
        return;
    }
    // The render thread empties the queue every few milliseconds; a full queue means it stalled.
    for (int attempt = 0; !commands_.push(command); ++attempt) {
        if (attempt == 200) {
            if (command.kind == EngineCommand::Kind::ClickSchedule) retained_.erase(command.bufferId);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::uint64_t AudioEngine::retain(std::shared_ptr<const PcmBuffer> buffer) {
    const auto id = nextBufferId_++;
    retained_.emplace(id, std::move(buffer));
    return id;
}

void AudioEngine::releaseFromRender(std::uint64_t bufferId) {
    // The queue holds more entries than the click node can; a release is never lost.
    [[maybe_unused]] const bool queued = released_.push(bufferId);
    assert(queued);
}

void AudioEngine::collectReleasedBuffers() {
    while (auto id = released_.pop()) retained_.erase(*id);
}

void AudioEngine::apply(const EngineCommand& command) {
    using Kind = EngineCommand::Kind;
    switch (command.kind) {
        case Kind::StemSegment: command.stem->applySegment(command.generation, command.a, command.b, command.c); break;
        case Kind::StemPlay: command.stem->applyPlay(command.epoch, command.hasTime, command.time); break;
        case Kind::StemStop: command.stem->applyStop(); break;
        case Kind::StemVolume: command.stem->applyVolume(command.value); break;
        case Kind::ClickSchedule:
            clickNode_.applySchedule(command.buffer, command.bufferId, command.hasTime, command.time,
                                     command.interrupts);
            break;
        case Kind::ClickPlay: clickNode_.applyPlay(); break;
        case Kind::ClickStop: clickNode_.applyStop(); break;
        case Kind::Rate: timePitch_.applyRate(command.value); break;
        case Kind::PitchCents: timePitch_.applyPitchCents(command.value); break;
    }
}

void AudioEngine::drainCommands() {
    while (auto command = commands_.pop()) apply(*command);
}

void AudioEngine::publishStems() {
    const double inputFrame = timePitch_.inputFrameAt(renderedUntil_);
    const auto sequence = reportSequence_.load(std::memory_order_relaxed);
    reportSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    reportedHost_.store(renderedUntil_, std::memory_order_relaxed);
    for (auto& stem : stems_) stem->publish(inputFrame);
    reportSequence_.store(sequence + 2, std::memory_order_release);
}

// Stems that start together start only once each has its first frames read: a reader that is late (a
// busy machine, a seek the disk has not caught up with yet) moves the start later, for all of them
// alike, instead of the stems playing silence while the position runs. The render never waits for it.
void AudioEngine::holdStartsNotReady(double hostTime, std::int64_t frames, double step) {
    const double end = hostTime + static_cast<double>(frames) * step;
    bool starting = false;
    bool ready = true;
    for (auto& stem : stems_) {
        if (!stem->startsBefore(end)) continue;
        starting = true;
        ready = ready && stem->stream().readyToStart();
    }
    if (!starting || ready) return;
    for (auto& stem : stems_)
        if (stem->startsBefore(end)) stem->postponeStart(end);
    postponedStarts_.fetch_add(1, std::memory_order_relaxed);
}

void AudioEngine::renderSubmix(float* left, float* right, std::int64_t frames, std::int64_t firstFrame,
                               double hostTime, double step) {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
    holdStartsNotReady(hostTime, frames, step);
    for (auto& stem : stems_) {
        stem->render(stemLeft_.data(), stemRight_.data(), frames, firstFrame, hostTime, step);
        float from = 0;
        const float to = stem->takeVolumeRamp(from);
        if (from == 0 && to == 0) continue;
        // A volume change ramps over the chunk instead of stepping, which would click.
        const float delta = (to - from) / static_cast<float>(frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            const float gain = from + delta * static_cast<float>(i + 1);
            left[i] += gain * stemLeft_[static_cast<std::size_t>(i)];
            right[i] += gain * stemRight_[static_cast<std::size_t>(i)];
        }
    }
}

// Starts and positions are measured on the output's clock. A sound server skips the cycles of a client
// whose render thread was late (a busy machine), and the next render then begins later than the last
// one ended: those frames were never rendered, so nothing upstream moved, and the time-pitch stage's
// input clock moves on with the output, as over an idle stretch. Left behind, every later start would
// come that much late and every position read that much ahead of what is heard, more with each skip.
void AudioEngine::followOutputClock(double hostTime) {
    const double jump = hostTime - renderedUntil_;
    if (rendered_ && std::abs(jump) > kClockSlack) {
        timePitch_.moveClock(jump);
        if (jump > 0) {
            clockJumps_.fetch_add(1, std::memory_order_relaxed);
            clockJumpSeconds_.store(clockJumpSeconds_.load(std::memory_order_relaxed) + jump, std::memory_order_relaxed);
        }
    }
    rendered_ = true;
}

void AudioEngine::render(float* interleaved, std::int64_t frames, double hostTime) {
    drainCommands();
    if (driver_->rendersOffline()) prefetcher_.pumpNow();
    followOutputClock(hostTime);
    const double step = 1.0 / sampleRate_;
    // A second after the last stem stopped, the stretcher's tail is out: skip it while paused.
    const auto idleAfter = static_cast<std::int64_t>(sampleRate_);
    const bool stemsPlaying = std::any_of(stems_.begin(), stems_.end(), [](const auto& s) { return s->isRenderPlaying(); });
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(kMaxBlock, frames - done);
        const double blockHost = hostTime + static_cast<double>(done) * step;
        idleFrames_ = stemsPlaying ? 0 : idleFrames_ + n;
        if (idleFrames_ > idleAfter)
            timePitch_.renderIdle(outLeft_.data(), outRight_.data(), n);
        else
            timePitch_.render(outLeft_.data(), outRight_.data(), n, blockHost,
                              [this](float* left, float* right, std::int64_t count, std::int64_t firstFrame,
                                     double inputHost, double inputStep) {
                                  renderSubmix(left, right, count, firstFrame, inputHost, inputStep);
                              });
        std::fill_n(clickLeft_.begin(), n, 0.0F);
        std::fill_n(clickRight_.begin(), n, 0.0F);
        clickNode_.render(clickLeft_.data(), clickRight_.data(), n, blockHost, step);
        float* out = interleaved + 2 * done;
        for (std::int64_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            out[2 * i] = outLeft_[k] + clickLeft_[k];
            out[2 * i + 1] = outRight_[k] + clickRight_[k];
        }
        done += n;
    }
    renderedUntil_ = hostTime + static_cast<double>(frames) * step;
    if (const auto next = timePitch_.nextInputHost()) {
        // A render that overlaps the next start request takes in about as much again.
        const double inFlight = driver_->rendersOffline() ? 0.0 : static_cast<double>(frames) * step;
        unanalysedFrames_.store(timePitch_.unanalysedFrames(renderedUntil_), std::memory_order_relaxed);
        renderedRate_.store(timePitch_.appliedRate(), std::memory_order_relaxed);
        nextInputHost_.store(*next + inFlight, std::memory_order_release);
    }
    publishStems();
}

}  // namespace harmolade::audio
