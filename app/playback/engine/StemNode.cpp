#include "app/playback/engine/StemNode.h"

#include <algorithm>
#include <cmath>

#include "app/playback/engine/AudioEngine.h"

namespace harmolade::audio {

namespace {

// The epoch goes into the top 16 bits, the signed sample time into the lower 48.
constexpr int kTimeBits = 48;
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << kTimeBits) - 1;

std::int64_t pack(std::uint16_t epoch, std::int64_t sampleTime) {
    return static_cast<std::int64_t>((std::uint64_t{epoch} << kTimeBits) |
                                     (static_cast<std::uint64_t>(sampleTime) & kTimeMask));
}

std::uint16_t epochOf(std::int64_t packed) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(packed) >> kTimeBits);
}

std::int64_t timeOf(std::int64_t packed) {
    auto bits = static_cast<std::uint64_t>(packed) & kTimeMask;
    if (bits & (std::uint64_t{1} << (kTimeBits - 1))) bits |= ~kTimeMask;  // sign-extend
    return static_cast<std::int64_t>(bits);
}

}  // namespace

StemNode::StemNode(AudioEngine& engine, std::unique_ptr<StemStream> stream)
    : engine_(engine), stream_(std::move(stream)) {}

void StemNode::scheduleSegment(std::int64_t start, std::int64_t count) {
    ++generation_;
    const std::int64_t cued = stream_->request(generation_, start, count);
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemSegment;
    command.stem = this;
    command.generation = generation_;
    command.a = start;
    command.b = count;
    command.c = cued;
    engine_.send(command);
    engine_.wakePrefetcher();
}

void StemNode::cue(std::int64_t start) {
    stream_->cue(start);
    engine_.wakePrefetcher();
}

void StemNode::play(std::optional<double> hostTime) {
    if (playing_) return;
    playing_ = true;
    ++epoch_;
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemPlay;
    command.stem = this;
    command.epoch = epoch_;
    command.hasTime = hostTime.has_value();
    command.time = hostTime.value_or(0);
    engine_.send(command);
}

void StemNode::stop() {
    playing_ = false;
    ++epoch_;
    ++generation_;
    stream_->request(generation_, 0, 0);
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemStop;
    command.stem = this;
    engine_.send(command);
}

void StemNode::setVolume(float volume) {
    volume_ = volume;
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemVolume;
    command.stem = this;
    command.value = volume;
    engine_.send(command);
}

std::optional<std::int64_t> StemNode::playerSampleTime() const {
    if (!playing_) return std::nullopt;
    const auto packed = published_.load(std::memory_order_acquire);
    if (packed == kNoTime || epochOf(packed) != epoch_) return std::nullopt;
    return timeOf(packed);
}

void StemNode::applySegment(std::uint32_t generation, std::int64_t start, std::int64_t count, std::int64_t cued) {
    stream_->beginSegment(generation, start, count, cued);
}

void StemNode::applyPlay(std::uint16_t epoch, bool hasTime, double hostTime) {
    renderPlaying_ = true;
    started_ = false;
    startsAtTime_ = hasTime;
    startHost_ = hostTime;
    renderEpoch_ = epoch;
}

void StemNode::applyStop() {
    renderPlaying_ = false;
    started_ = false;
    stream_->endSegment();
}

bool StemNode::startsBefore(double hostTime) const {
    return renderPlaying_ && !started_ && (!startsAtTime_ || startHost_ < hostTime);
}

void StemNode::postponeStart(double hostTime) {
    startsAtTime_ = true;
    startHost_ = hostTime;
}

void StemNode::render(float* left, float* right, std::int64_t frames, std::int64_t firstFrame, double hostTime,
                      double step) {
    if (!renderPlaying_) {
        std::fill_n(left, frames, 0.0F);
        std::fill_n(right, frames, 0.0F);
        return;
    }
    std::int64_t offset = 0;
    if (!started_) {
        if (startsAtTime_) {
            const double framesAhead = (startHost_ - hostTime) / step;
            offset = framesAhead <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(framesAhead - 1e-6));
        }
        if (offset >= frames) {
            std::fill_n(left, frames, 0.0F);
            std::fill_n(right, frames, 0.0F);
            return;
        }
        std::fill_n(left, offset, 0.0F);
        std::fill_n(right, offset, 0.0F);
        started_ = true;
        startFrame_ = firstFrame + offset;
    }
    stream_->read(left + offset, right + offset, frames - offset);
}

void StemNode::publish(double inputFrame) {
    if (!renderPlaying_) {
        published_.store(kNoTime, std::memory_order_release);
        return;
    }
    const std::int64_t sampleTime =
        started_ ? static_cast<std::int64_t>(std::floor(inputFrame)) - startFrame_ : std::int64_t{-1};
    published_.store(pack(renderEpoch_, sampleTime), std::memory_order_release);
}

float StemNode::takeVolumeRamp(float& from) {
    from = appliedVolume_;
    appliedVolume_ = targetVolume_;
    return targetVolume_;
}

}  // namespace harmolade::audio
