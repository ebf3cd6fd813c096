#include "app/playback/engine/StemTransport.h"

#include <algorithm>
#include <cmath>

#include "app/playback/engine/ClickNode.h"
#include "app/playback/engine/TimePitchNode.h"

namespace harmolade::audio {

namespace {
constexpr std::int64_t kMaxSpan = 4096;        // the largest stretch the stage asks for at once
constexpr std::int64_t kDeclickFrames = 64;    // a pass fades out and the next fades in over this
constexpr double kBeatBeforeStart = 0.005;     // a beat this little before a start still clicks
constexpr double kLoopEndMargin = 0.01;        // no click this close to a loop's end: the next pass's first beat comes
constexpr double kClickTooLate = 0.005;        // a click whose time passed by more than this is dropped
constexpr std::int64_t kReaderWait = 256;      // frames a restart waits at a time for a reader that is late
}  // namespace

StemTransport::StemTransport(std::vector<std::unique_ptr<StemNode>>& stems, TimePitchNode& timePitch,
                             SpscQueue<EngineEvent>& events)
    : stems_(stems), timePitch_(timePitch), events_(events), stemLeft_(kMaxSpan), stemRight_(kMaxSpan) {}

void StemTransport::setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }

void StemTransport::setClickSounds(std::shared_ptr<const PcmBuffer> accent, std::shared_ptr<const PcmBuffer> beat) {
    accent_ = std::move(accent);
    beat_ = std::move(beat);
}

void StemTransport::inputRestarted() {
    fedCount_ = 0;
    pendingCount_ = 0;
    heardCount_ = 0;
}

// ---- commands ----

void StemTransport::cue(std::uint32_t serial, std::int64_t start, std::int64_t end, std::int64_t loopFrom) {
    phase_ = Phase::Cued;
    serial_ = serial;
    fileFrame_ = start;
    passEnd_ = end;
    loopFrom_ = loopFrom;
    passPlayed_ = 0;
    countInLeft_ = 0;
    lap_ = 0;
    for (auto& plan : plans_) plan.lap = -1;
    pendingCount_ = 0;
    heardCount_ = 0;
}

void StemTransport::start(std::uint32_t serial, double hostTime) {
    if (phase_ != Phase::Cued || serial != serial_) return;
    phase_ = Phase::Waiting;
    startHost_ = hostTime;
}

void StemTransport::stop() {
    phase_ = Phase::Idle;
    countInLeft_ = 0;
    pendingCount_ = 0;
    heardCount_ = 0;
}

void StemTransport::changeLoop(std::int64_t end, std::int64_t loopFrom, int countInBeats, std::int64_t framesPerBeat) {
    countInBeats_ = std::max(0, countInBeats);
    framesPerBeat_ = std::max<std::int64_t>(0, framesPerBeat);
    if (phase_ == Phase::Idle || phase_ == Phase::Ended) return;
    if (end == passEnd_ && loopFrom == loopFrom_) return;
    passEnd_ = end;
    loopFrom_ = loopFrom;
    for (auto& stem : stems_) stem->stream().changeLoop(end, loopFrom);
}

void StemTransport::plan(const EngineCommand& command) {
    if (command.count <= lap_) return;  // that restart has happened
    Plan* slot = nullptr;
    for (auto& plan : plans_)
        if (plan.lap == command.count) slot = &plan;
    for (auto& plan : plans_)
        if (!slot && plan.lap <= lap_) slot = &plan;
    if (!slot) slot = &*std::min_element(plans_.begin(), plans_.end(), [](const Plan& a, const Plan& b) { return a.lap < b.lap; });
    slot->lap = command.count;
    slot->rate = command.value;
    slot->volumeCount = command.volumeCount;
    std::copy_n(command.volumes, kPlannedStems, slot->volumes);
}

const MetronomeClicks* StemTransport::setMetronome(const MetronomeClicks* clicks) {
    const auto* old = metronome_;
    metronome_ = clicks;
    // Clicks already placed for the old list go too: an empty list stops the metronome at once.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pendingCount_; ++i)
        if (pending_[i].index >= 0) pending_[kept++] = pending_[i];
    pendingCount_ = kept;
    return old;
}

// ---- rendering ----

bool StemTransport::stemsReady() const {
    return std::all_of(stems_.begin(), stems_.end(), [](const auto& stem) { return stem->stream().readyToStart(); });
}

std::int64_t StemTransport::render(float* left, float* right, std::int64_t frames, std::int64_t firstFrame,
                                   double inputHost, double step) {
    std::int64_t done = 0;
    const auto silence = [&](std::int64_t n) {
        std::fill_n(left + done, n, 0.0F);
        std::fill_n(right + done, n, 0.0F);
        log(firstFrame + done, n, false, phase_ == Phase::Ended ? passEnd_ : fileFrame_);
        done += n;
    };
    // Each turn plays a stretch or changes the phase; a pass is never empty, so a few turns do.
    for (int turn = 0; done < frames && turn < 64; ++turn) {
        const std::int64_t rest = frames - done;
        switch (phase_) {
            case Phase::Idle:
            case Phase::Cued:
            case Phase::Ended: silence(rest); break;
            case Phase::Waiting: {
                const double ahead = (startHost_ - (inputHost + static_cast<double>(done) * step)) / step;
                if (const auto wait = static_cast<std::int64_t>(std::ceil(ahead - 1e-6)); wait > 0) {
                    silence(std::min(rest, wait));
                    break;
                }
                // Stems start only once each has its first frames read: a reader that is late (a busy
                // machine, a seek the disk has not caught up with yet) moves the start later, for all of
                // them alike, instead of the stems playing silence while the position runs.
                if (!stemsReady()) {
                    startHost_ = inputHost + static_cast<double>(frames) * step;
                    ++postponedStarts_;
                    break;
                }
                beginPlaying(firstFrame + done);
                break;
            }
            case Phase::CountIn: {
                silence(std::min(rest, countInLeft_));
                countInLeft_ -= std::min(rest, countInLeft_);
                if (countInLeft_ > 0) break;
                if (!stemsReady()) {
                    countInLeft_ = kReaderWait;
                    ++postponedStarts_;
                    break;
                }
                whenHeard(firstFrame + done, event(EngineEvent::Kind::CountInEnded));
                beginPlaying(firstFrame + done);
                break;
            }
            case Phase::Playing: {
                const std::int64_t n = std::min(rest, passEnd_ - fileFrame_);
                if (n > 0) {
                    renderStems(left + done, right + done, n);
                    log(firstFrame + done, n, true, fileFrame_);
                    clickBeats(fileFrame_, fileFrame_ + n, firstFrame + done);
                    fileFrame_ += n;
                    passPlayed_ += n;
                    done += n;
                }
                if (fileFrame_ < passEnd_) break;
                const float rateBefore = timePitch_.appliedRate();
                endPass(firstFrame + done);
                // A new speed applies from the restart's frame on: the stage takes it up before the rest.
                if (timePitch_.appliedRate() != rateBefore) return done;
                break;
            }
        }
    }
    if (done < frames) silence(frames - done);
    return done;
}

void StemTransport::beginPlaying(std::int64_t input) {
    phase_ = Phase::Playing;
    // A beat just before the start still clicks, on the start.
    const auto before = static_cast<std::int64_t>(std::llround(kBeatBeforeStart * sampleRate_));
    clickBeats(fileFrame_ - before, fileFrame_, input);
}

void StemTransport::endPass(std::int64_t input) {
    if (!loops()) {
        phase_ = Phase::Ended;
        whenHeard(input, event(EngineEvent::Kind::Ended));
        return;
    }
    ++lap_;
    EngineEvent restart = event(EngineEvent::Kind::Restart);
    restart.lap = lap_;
    // What the main thread planned for this restart applies on its frame.
    for (auto& plan : plans_) {
        if (plan.lap != lap_) continue;
        restart.planned = true;
        if (plan.rate > 0) {
            timePitch_.applyRate(plan.rate);
            restart.rate = plan.rate;
        }
        const auto stems = std::min<std::size_t>(plan.volumeCount, stems_.size());
        for (std::size_t i = 0; i < stems; ++i) stems_[i]->applyVolume(plan.volumes[i]);
        restart.volumeCount = plan.volumeCount;
        std::copy_n(plan.volumes, kPlannedStems, restart.volumes);
        plan.lap = -1;
    }
    for (auto& stem : stems_) stem->stream().beginPass();
    fileFrame_ = loopFrom_;
    passPlayed_ = 0;
    if (countInBeats_ > 0 && framesPerBeat_ > 0 && accent_ && beat_) {
        // The count-in's clicks from the loop's end on, a beat apart; the pass starts a beat after the
        // last, on the frame.
        phase_ = Phase::CountIn;
        countInLeft_ = countInBeats_ * framesPerBeat_;
        for (int k = 0; k < countInBeats_; ++k)
            addClick(static_cast<double>(input + k * framesPerBeat_), k == 0 ? accent_.get() : beat_.get(), k,
                     countInBeats_);
        restart.count = countInBeats_;
        whenHeard(input, restart);
        return;
    }
    whenHeard(input, restart);
    beginPlaying(input);
}

void StemTransport::renderStems(float* left, float* right, std::int64_t frames) {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
    for (auto& stem : stems_) {
        stem->render(stemLeft_.data(), stemRight_.data(), frames);
        float from = 0;
        const float to = stem->takeVolumeRamp(from);
        if (from == 0 && to == 0) continue;
        // A volume change ramps over the stretch instead of stepping, which would click.
        const float delta = (to - from) / static_cast<float>(frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            const float gain = from + delta * static_cast<float>(i + 1);
            left[i] += gain * stemLeft_[static_cast<std::size_t>(i)];
            right[i] += gain * stemRight_[static_cast<std::size_t>(i)];
        }
    }
    declick(left, right, frames);
}

// A loop's seam is a jump in the waveform: each pass fades out over its last frames and in over its
// first, too short to hear as anything but the absence of a click.
void StemTransport::declick(float* left, float* right, std::int64_t frames) const {
    if (lap_ == 0 && !loops()) return;
    for (std::int64_t i = 0; i < frames; ++i) {
        float gain = 1.0F;
        if (lap_ > 0 && passPlayed_ + i < kDeclickFrames)
            gain = static_cast<float>(passPlayed_ + i + 1) / static_cast<float>(kDeclickFrames + 1);
        const std::int64_t toEnd = passEnd_ - (fileFrame_ + i);
        if (loops() && toEnd <= kDeclickFrames)
            gain = std::min(gain, static_cast<float>(toEnd) / static_cast<float>(kDeclickFrames + 1));
        left[i] *= gain;
        right[i] *= gain;
    }
}

// ---- clicks ----

// The metronome's beats among file frames [from, to), which come in from input frame `input` on.
void StemTransport::clickBeats(std::int64_t from, std::int64_t to, std::int64_t input) {
    if (!metronome_ || metronome_->empty() || !accent_ || !beat_) return;
    const std::int64_t last = loops() ? passEnd_ - static_cast<std::int64_t>(std::llround(kLoopEndMargin * sampleRate_))
                                      : INT64_MAX;
    auto beat = std::lower_bound(metronome_->begin(), metronome_->end(), from,
                                 [](const MetronomeClick& click, std::int64_t frame) { return click.frame < frame; });
    for (; beat != metronome_->end() && beat->frame < to; ++beat) {
        if (beat->frame >= last) continue;
        const auto at = input + std::max<std::int64_t>(0, beat->frame - std::max(from, fileFrame_));
        addClick(static_cast<double>(at), beat->accent ? accent_.get() : beat_.get(), -1, 0);
    }
}

void StemTransport::addClick(double input, const PcmBuffer* buffer, std::int32_t index, std::int32_t count) {
    if (pendingCount_ == pending_.size()) return;  // more clicks ahead than anyone hears: drop this one
    pending_[pendingCount_++] = Pending{input, buffer, index, count};
}

void StemTransport::sendDueClicks(ClickNode& clickNode, double blockHost, std::int64_t frames, double step,
                                  double latency) {
    const double blockEnd = blockHost + static_cast<double>(frames) * step;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        const Pending& click = pending_[i];
        // The click sounds where its input frame comes out of the stage.
        const double host = timePitch_.hostOfInputFrame(click.input) + latency;
        if (host >= blockEnd) {
            pending_[kept++] = click;
            continue;
        }
        if (host < blockHost - kClickTooLate) continue;
        clickNode.addFromRender(click.buffer, std::max(host, blockHost));
        if (click.index < 0) continue;
        EngineEvent beat = event(EngineEvent::Kind::CountInBeat);
        beat.index = click.index;
        beat.count = click.count;
        beat.hostTime = host;
        events_.push(beat);
    }
    pendingCount_ = kept;
}

// ---- what is heard ----

void StemTransport::log(std::int64_t input, std::int64_t frames, bool stems, std::int64_t file) {
    if (frames <= 0) return;
    if (fedCount_ > 0) {
        Fed& last = fed_[(fedCount_ - 1) % fed_.size()];
        const bool continues = last.serial == serial_ && last.stems == stems && last.input + last.frames == input &&
                               (stems ? last.file + last.frames == file : last.file == file);
        if (continues) {
            last.frames += frames;
            return;
        }
    }
    fed_[fedCount_ % fed_.size()] = Fed{input, frames, file, stems, serial_};
    ++fedCount_;
}

void StemTransport::whenHeard(std::int64_t input, const EngineEvent& event) {
    if (heardCount_ == heard_.size()) {
        events_.push(heard_[0].event);  // the oldest goes out early rather than being lost
        std::move(heard_.begin() + 1, heard_.end(), heard_.begin());
        --heardCount_;
    }
    heard_[heardCount_++] = Heard{input, event};
}

EngineEvent StemTransport::event(EngineEvent::Kind kind) const {
    EngineEvent e;
    e.kind = kind;
    e.serial = serial_;
    return e;
}

std::int64_t StemTransport::heardAt(double inputFrame, std::uint32_t& serial) {
    std::size_t reported = 0;
    while (reported < heardCount_ && static_cast<double>(heard_[reported].input) <= inputFrame)
        events_.push(heard_[reported++].event);
    if (reported > 0) {
        std::move(heard_.begin() + static_cast<std::ptrdiff_t>(reported),
                  heard_.begin() + static_cast<std::ptrdiff_t>(heardCount_), heard_.begin());
        heardCount_ -= reported;
    }
    serial = serial_;
    if (fedCount_ == 0) return fileFrame_;
    const std::size_t kept = std::min(fedCount_, fed_.size());
    const Fed* found = &fed_[(fedCount_ - kept) % fed_.size()];  // the oldest kept, when none is old enough
    for (std::size_t back = 1; back <= kept; ++back) {
        const Fed& candidate = fed_[(fedCount_ - back) % fed_.size()];
        if (static_cast<double>(candidate.input) <= inputFrame) {
            found = &candidate;
            break;
        }
    }
    serial = found->serial;
    if (!found->stems) return found->file;
    const double into = std::clamp(inputFrame - static_cast<double>(found->input), 0.0, static_cast<double>(found->frames));
    return found->file + static_cast<std::int64_t>(std::floor(into));
}

}  // namespace harmolade::audio
