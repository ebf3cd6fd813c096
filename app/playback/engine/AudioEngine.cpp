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
    transport_.setSampleRate(sampleRate);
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
    transport_.stop();
    for (auto& stem : stems_) prefetcher_.remove(&stem->stream());
    stems_.clear();
}

void AudioEngine::setClickSounds(std::shared_ptr<const PcmBuffer> accent, std::shared_ptr<const PcmBuffer> beat) {
    assert(!running_);
    transport_.setClickSounds(std::move(accent), std::move(beat));
}

Result<void> AudioEngine::start() {
    if (running_) return {};
    timePitch_.prepare(sampleRate_);
    transport_.inputRestarted();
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
    collectReleasedBuffers();
}

// ---- the stems' transport ----

std::uint32_t AudioEngine::scheduleStems(const StemStream::Program& program) {
    for (auto& stem : stems_) stem->schedule(program);
    EngineCommand command;
    command.kind = EngineCommand::Kind::Cue;
    command.serial = ++serial_;
    command.a = program.start;
    command.b = program.end;
    command.d = program.loopFrom;
    send(command);
    return serial_;
}

void AudioEngine::startStems(double hostTime) {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Start;
    command.serial = serial_;
    command.time = hostTime;
    send(command);
}

void AudioEngine::stopStems() {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Stop;
    send(command);
    for (auto& stem : stems_) stem->unschedule();
}

void AudioEngine::changeLoop(std::int64_t end, std::int64_t loopFrom, RestartCountIn countIn) {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Loop;
    command.b = end;
    command.d = loopFrom;
    command.count = countIn.beats;
    command.a = countIn.framesPerBeat;
    send(command);
}

void AudioEngine::planRestart(const PassPlan& plan) {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Plan;
    command.count = plan.lap;
    command.value = plan.rate;
    if (plan.volumes.size() <= static_cast<std::size_t>(kPlannedStems)) {
        command.volumeCount = static_cast<std::uint8_t>(plan.volumes.size());
        std::copy(plan.volumes.begin(), plan.volumes.end(), command.volumes);
    }
    send(command);
}

void AudioEngine::setMetronome(std::vector<MetronomeClick> clicks) {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Metronome;
    if (!clicks.empty()) {
        auto list = std::make_shared<const MetronomeClicks>(std::move(clicks));
        command.list = list.get();
        command.bufferId = retain(std::move(list));
    }
    send(command);
}

std::optional<std::int64_t> AudioEngine::heardFrame(std::uint32_t serial) const {
    for (;;) {
        const auto before = positionSequence_.load(std::memory_order_acquire);
        if (before % 2 == 1) {  // the render thread is writing the two numbers right now
            std::this_thread::yield();
            continue;
        }
        const auto frame = heardFrame_.load(std::memory_order_relaxed);
        const auto heardSerial = heardSerial_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (positionSequence_.load(std::memory_order_relaxed) != before) continue;
        if (heardSerial != serial || before == 0) return std::nullopt;
        return frame;
    }
}

void AudioEngine::publishPosition() {
    std::uint32_t serial = 0;
    const std::int64_t frame = transport_.heardAt(timePitch_.inputFrameAt(renderedUntil_), serial);
    const auto sequence = positionSequence_.load(std::memory_order_relaxed);
    positionSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    heardFrame_.store(frame, std::memory_order_relaxed);
    heardSerial_.store(serial, std::memory_order_relaxed);
    positionSequence_.store(sequence + 2, std::memory_order_release);
    postponedStarts_.store(transport_.postponedStarts(), std::memory_order_relaxed);
}

// ---- speed and pitch ----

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

// ---- commands ----

void AudioEngine::send(const EngineCommand& command) {
    collectReleasedBuffers();
    if (!running_) {
        apply(command);  // no render thread: the main thread owns the render state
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
            if (command.bufferId != 0) retained_.erase(command.bufferId);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::uint64_t AudioEngine::retain(std::shared_ptr<const void> held) {
    const auto id = nextBufferId_++;
    retained_.emplace(id, std::move(held));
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
        case Kind::StemSegment:
            command.stem->applySegment(command.generation, StemStream::Program{command.a, command.b, command.d}, command.c);
            break;
        case Kind::StemUnschedule: command.stem->applyUnschedule(); break;
        case Kind::StemVolume: command.stem->applyVolume(command.value); break;
        case Kind::Cue: transport_.cue(command.serial, command.a, command.b, command.d); break;
        case Kind::Start: transport_.start(command.serial, command.time); break;
        case Kind::Stop: transport_.stop(); break;
        case Kind::Loop: transport_.changeLoop(command.b, command.d, command.count, command.a); break;
        case Kind::Plan: transport_.plan(command); break;
        case Kind::Metronome: {
            transport_.setMetronome(static_cast<const MetronomeClicks*>(command.list));
            if (metronomeId_ != 0) releaseFromRender(metronomeId_);
            metronomeId_ = command.bufferId;
            break;
        }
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

// ---- rendering ----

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
    if (const auto delay = renderDelayMs_.exchange(0, std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    drainCommands();
    if (driver_->rendersOffline()) prefetcher_.pumpNow();
    followOutputClock(hostTime);
    const double step = 1.0 / sampleRate_;
    // A second after the stems last took in audio, the stretcher's tail is out: skip it while paused.
    const auto idleAfter = static_cast<std::int64_t>(sampleRate_);
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(kMaxBlock, frames - done);
        const double blockHost = hostTime + static_cast<double>(done) * step;
        idleFrames_ = transport_.stemsActive() ? 0 : idleFrames_ + n;
        if (idleFrames_ > idleAfter)
            timePitch_.renderIdle(outLeft_.data(), outRight_.data(), n);
        else
            timePitch_.render(outLeft_.data(), outRight_.data(), n, blockHost,
                              [this](float* left, float* right, std::int64_t count, std::int64_t firstFrame,
                                     double inputHost, double inputStep) {
                                  return transport_.render(left, right, count, firstFrame, inputHost, inputStep);
                              });
        std::fill_n(clickLeft_.begin(), n, 0.0F);
        std::fill_n(clickRight_.begin(), n, 0.0F);
        transport_.sendDueClicks(clickNode_, blockHost, n, step, timePitch_.latencySeconds());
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
    publishPosition();
}

}  // namespace harmolade::audio
