#include "app/playback/engine/TimePitchNode.h"

#include <algorithm>
#include <cmath>

#include <rubberband/RubberBandStretcher.h>

namespace harmolade::audio {

namespace {

using RubberBand::RubberBandStretcher;

// Transposition changes while playing, so the pitch method must not click when it moves (it costs
// about a fifth more CPU at pitch 1); channels together keep the stereo image of the mix.
constexpr RubberBandStretcher::Options kOptions =
    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
    RubberBandStretcher::OptionPitchHighConsistency | RubberBandStretcher::OptionChannelsTogether |
    RubberBandStretcher::OptionThreadingNever;

double pitchScale(float cents) { return std::pow(2.0, static_cast<double>(cents) / 1200.0); }

}  // namespace

TimePitchNode::TimePitchNode() : inLeft_(kMaxChunk), inRight_(kMaxChunk) {}

TimePitchNode::~TimePitchNode() = default;

void TimePitchNode::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    stretcher_ = std::make_unique<RubberBandStretcher>(static_cast<std::size_t>(sampleRate), 2, kOptions,
                                                       1.0 / static_cast<double>(rate_), pitchScale(cents_));
    stretcher_->setMaxProcessSize(kMaxChunk);
    // Silence ahead of the first real input, so that input and output line up after the delay.
    auto pad = static_cast<std::int64_t>(stretcher_->getPreferredStartPad());
    std::fill(inLeft_.begin(), inLeft_.end(), 0.0F);
    std::fill(inRight_.begin(), inRight_.end(), 0.0F);
    while (pad > 0) {
        const auto count = std::min<std::int64_t>(pad, kMaxChunk);
        feed(count);
        pad -= count;
    }
    ratiosChanged_ = false;
    needsClock_ = true;
    inputFrames_ = 0;
    anchorCount_ = 0;
    latency_.store(static_cast<double>(stretcher_->getStartDelay()) / sampleRate_, std::memory_order_relaxed);
}

void TimePitchNode::remember(const Anchor& anchor) {
    anchors_[anchorCount_ % kAnchors] = anchor;
    ++anchorCount_;
}

double TimePitchNode::inputFrameAt(double hostTime) const {
    if (anchorCount_ == 0) return 0;
    // The newest chunk that began at or before `hostTime` (the oldest one kept when none did).
    const std::size_t kept = std::min(anchorCount_, kAnchors);
    const Anchor* anchor = &anchors_[(anchorCount_ - kept) % kAnchors];
    for (std::size_t back = 1; back <= kept; ++back) {
        const Anchor& candidate = anchors_[(anchorCount_ - back) % kAnchors];
        if (candidate.host <= hostTime) {
            anchor = &candidate;
            break;
        }
    }
    return static_cast<double>(anchor->frame) + (hostTime - anchor->host) / anchor->step;
}

double TimePitchNode::hostOfInputFrame(double frame) const {
    if (anchorCount_ == 0) return inputHost_ + (frame - static_cast<double>(inputFrames_)) / (sampleRate_ * static_cast<double>(rate_));
    // The newest chunk that began at or before `frame` (the oldest one kept when none did).
    const std::size_t kept = std::min(anchorCount_, kAnchors);
    const Anchor* anchor = &anchors_[(anchorCount_ - kept) % kAnchors];
    for (std::size_t back = 1; back <= kept; ++back) {
        const Anchor& candidate = anchors_[(anchorCount_ - back) % kAnchors];
        if (candidate.frame <= frame) {
            anchor = &candidate;
            break;
        }
    }
    return anchor->host + (frame - anchor->frame) * anchor->step;
}

void TimePitchNode::renderIdle(float* left, float* right, std::int64_t frames) {
    std::fill(left, left + frames, 0.0F);
    std::fill(right, right + frames, 0.0F);
    moveClock(static_cast<double>(frames) / sampleRate_);
}

void TimePitchNode::moveClock(double seconds) {
    inputHost_ += seconds;
    for (auto& anchor : anchors_) anchor.host += seconds;
}

void TimePitchNode::applyRate(float rate) {
    if (!(rate > 0) || !std::isfinite(rate)) return;
    rate_ = rate;
    ratiosChanged_ = true;
}

void TimePitchNode::applyPitchCents(float cents) {
    if (!std::isfinite(cents)) return;
    cents_ = cents;
    ratiosChanged_ = true;
}

void TimePitchNode::applyPendingRatios(double hostTime) {
    if (!ratiosChanged_ || !stretcher_) return;
    ratiosChanged_ = false;
    const double oldRatio = stretcher_->getTimeRatio();
    const double newRatio = 1.0 / static_cast<double>(rate_);
    const std::int64_t produced = available();
    stretcher_->setTimeRatio(newRatio);
    stretcher_->setPitchScale(pitchScale(cents_));
    latency_.store(static_cast<double>(stretcher_->getStartDelay()) / sampleRate_, std::memory_order_relaxed);
    if (newRatio != oldRatio && !needsClock_) retime(hostTime, produced);
}

// The stretcher holds input it has not analysed yet: everything past what its output so far was
// made from. That input comes out at the new speed, so its times on the input clock, counted at
// the old speed, move. Without this, positions and every start on the host clock would be off
// after each speed change made while the stage runs (35 ms after 1.0 → 0.5), for as long as the
// engine runs.
double TimePitchNode::unanalysedFrames(double hostTime) const {
    if (!stretcher_ || needsClock_) return 0;
    const double analysedUntil = hostTime + static_cast<double>(available()) / sampleRate_;
    if (!(inputHost_ > analysedUntil)) return 0;
    return static_cast<double>(inputFrames_) - inputFrameAt(analysedUntil);
}

void TimePitchNode::retime(double hostTime, std::int64_t produced) {
    const double analysedUntil = hostTime + static_cast<double>(produced) / sampleRate_;
    if (!(inputHost_ > analysedUntil)) return;
    const double boundary = inputFrameAt(analysedUntil);
    const double step = 1.0 / (sampleRate_ * static_cast<double>(rate_));
    // Newest, so that every later time finds it before the anchors of the frames it retimes.
    remember(Anchor{analysedUntil, boundary, step});
    inputHost_ = analysedUntil + (static_cast<double>(inputFrames_) - boundary) * step;
}

std::optional<double> TimePitchNode::nextInputHost() const {
    if (!stretcher_ || needsClock_) return std::nullopt;
    return inputHost_;
}

void TimePitchNode::feed(std::int64_t frames) {
    const float* channels[2] = {inLeft_.data(), inRight_.data()};
    stretcher_->process(channels, static_cast<std::size_t>(frames), false);
}

std::int64_t TimePitchNode::available() const { return stretcher_ ? stretcher_->available() : 0; }

std::int64_t TimePitchNode::samplesRequired() const {
    return static_cast<std::int64_t>(stretcher_->getSamplesRequired());
}

void TimePitchNode::retrieve(float* left, float* right, std::int64_t frames) {
    std::int64_t got = 0;
    if (stretcher_) {
        const auto ready = std::min<std::int64_t>(frames, std::max(0, stretcher_->available()));
        float* channels[2] = {left, right};
        if (ready > 0) got = static_cast<std::int64_t>(stretcher_->retrieve(channels, static_cast<std::size_t>(ready)));
    }
    std::fill(left + got, left + frames, 0.0F);
    std::fill(right + got, right + frames, 0.0F);
}

}  // namespace harmolade::audio
