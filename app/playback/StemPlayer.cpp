#include "app/playback/StemPlayer.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/playback/StemStreamOpener.h"
#include "app/playback/engine/PluckedNotes.h"
#include "app/playback/engine/DeviceOutput.h"
#include "app/shell/Scheduler.h"

namespace harmolade {

namespace {

constexpr double kStartLead = 0.05;       // all stems start this far ahead, on one host time
constexpr double kSongEndMargin = 0.01;
constexpr int kTicksPerSecond = 60;
constexpr double kClickTooSoon = 0.005;   // a click due sooner than this is dropped, not played late
constexpr double kLoopEndMargin = 0.01;   // no click this close to the loop's end: the loop restarts there
constexpr double kBeatAtStart = 0.005;    // at play, a beat this little before the position still clicks
constexpr double kBeatAfterChange = 0.02; // after a change, only beats this far past the position click
constexpr double kLateStart = 0.002;      // stems that start this much later than asked: clicks follow them

// A 50 ms decaying sine, the sound of a metronome or count-in click.
std::shared_ptr<const audio::PcmBuffer> makeClick(double sampleRate, double frequency) {
    auto buffer = std::make_shared<audio::PcmBuffer>();
    buffer->sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>(sampleRate * 0.05);
    buffer->samples.resize(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / sampleRate;
        buffer->samples[k] = static_cast<float>(std::exp(-t / 0.012) * std::sin(2 * std::numbers::pi * frequency * t) * 0.7);
    }
    return buffer;
}

}  // namespace

StemPlayer::StemPlayer(QObject* parent) : StemPlayer(std::make_unique<audio::DeviceOutput>(), parent) {}

StemPlayer::StemPlayer(std::unique_ptr<audio::OutputDriver> output, QObject* parent)
    : StemPlayer(std::move(output), std::make_unique<QtScheduler>(), nullptr, parent) {}

StemPlayer::StemPlayer(std::unique_ptr<audio::OutputDriver> output, Scheduler& scheduler, QObject* parent)
    : StemPlayer(std::move(output), nullptr, &scheduler, parent) {}

StemPlayer::StemPlayer(std::unique_ptr<audio::OutputDriver> output, std::unique_ptr<Scheduler> ownScheduler,
                       Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      clock_(new PlaybackClock(this)),
      engine_(std::make_unique<audio::AudioEngine>(std::move(output))),
      displayLink_(new QTimer(this)),
      ownScheduler_(std::move(ownScheduler)),
      scheduler_(scheduler ? scheduler : ownScheduler_.get()) {
    displayLink_->setTimerType(Qt::PreciseTimer);
    displayLink_->setInterval(1000 / kTicksPerSecond);
    // The timer belongs to the player, so no tick can arrive after the player is gone.
    connect(displayLink_, &QTimer::timeout, this, &StemPlayer::tick);
}

StemPlayer::~StemPlayer() {
    // The output stops before any node is freed, so the audio thread never renders a freed node.
    stopTicker();
    engine_->driver().setStreamLostHandler({});
    engine_->stop();
}

Result<void> StemPlayer::load(const StemFiles& files) {
    const std::vector<std::string> before = stemNames();
    Result<void> loaded = loadStems(files);
    if (stemNames() != before) emit stemsChanged();
    return loaded;
}

std::vector<std::string> StemPlayer::stemNames() const {
    std::vector<std::string> names;
    names.reserve(stems_.size());
    for (const auto& stem : stems_) names.push_back(stem.id);
    return names;
}

QStringList StemPlayer::stemNamesForViews() const {
    QStringList names;
    for (const auto& stem : stems_) names << QString::fromStdString(stem.id);
    return names;
}

Result<void> StemPlayer::loadStems(const StemFiles& files) {
    stop();
    engine_->stop();
    // The old nodes go now; until the new set is complete the player has no stems, so a failed
    // load never leaves operations pointing at nodes that are gone.
    stems_.clear();
    engine_->detachStems();

    std::vector<std::pair<std::string, std::unique_ptr<audio::StemStream>>> opened;
    for (const auto& [name, file] : files) {  // std::map: names in ascending byte order
        const double wantedRate = opened.empty() ? 0 : opened.front().second->sampleRate();
        auto stream = openStemStream(file, wantedRate);
        if (!stream) return stream.error();
        opened.emplace_back(name, std::move(stream).value());
    }
    if (opened.empty()) return {};

    sampleRate_ = opened.front().second->sampleRate();
    setDuration(static_cast<double>(opened.front().second->frameCount()) / sampleRate_);
    engine_->setSampleRate(sampleRate_);
    clicks_ = Clicks{makeClick(sampleRate_, 1760), makeClick(sampleRate_, 1175)};

    bool volumesAdded = false;
    for (auto& [name, stream] : opened) {
        stems_.push_back(Stem{name, &engine_->attachStem(std::move(stream))});
        volumesAdded |= volumes_.emplace(name, 1.0F).second;  // a stem's volume survives a reload
    }
    if (volumesAdded) emit volumesChanged();

    applyVolumes();
    cueLoopStart();
    observeConfigurationChanges();
    auto started = engine_->start();
    noteOutputStart(started.ok());
    if (!started) return started;
    seek(0);
    return {};
}

void StemPlayer::play(bool withCountIn) {
    if (isPlaying_ || stems_.empty()) return;
    ensureEngineRunning();
    // Without a running output nothing would render or move the position: stay stopped.
    if (!engine_->isRunning()) return;
    const double now = engine_->hostTime();
    const int session = ++playSession_;
    reanchorAfterCountIn_ = false;
    startChecked_ = false;
    // Usually 0.05 s; longer when the time-pitch stage has already taken in audio beyond that (at
    // slow speeds), since the stems would otherwise start late, off the clicks' times.
    const double firstLead = std::max(kStartLead, engine_->earliestStart() - now);
    double lead = firstLead;
    if (withCountIn)
        lead = startCountIn(now, firstLead, session);
    else
        setIsCountingIn(false);
    const double start = now + lead;
    for (auto& stem : stems_) stem.node->play(start);
    setIsPlaying(true);
    anchorClicks(lead, now);

    stopTicker();
    keepAwake_.hold(QStringLiteral("Playing a song"));
    displayLink_->start();
}

// Schedules the count-in's clicks and callbacks, the first `firstLead` seconds from now; returns the
// lead after which the stems start.
double StemPlayer::startCountIn(double now, double firstLead, int session) {
    const auto answer = countIn ? countIn(currentTime_) : std::nullopt;
    // A beat interval that is not a positive number would stack every click on the first.
    if (!answer || answer->beats <= 0 || !clicks_ || !(answer->interval > 0) || !std::isfinite(answer->interval)) {
        setIsCountingIn(false);
        return firstLead;
    }
    const int beats = answer->beats;
    const double interval = answer->interval / rate_;  // wall seconds at the current speed
    const double latency = engine_->timePitchLatency();
    stopClickNode();
    auto& clickNode = engine_->clickNode();
    clickNode.play();
    for (int n = 0; n < beats; ++n) {
        const double offset = firstLead + latency + n * interval;
        clickNode.scheduleBuffer(n == 0 ? clicks_->accent : clicks_->beat, now + offset);
        runLater(offset, [this, session, n, beats] {
            if (playSession_ == session && isPlaying_ && onCountInBeat) onCountInBeat(n, beats);
        });
    }
    const double lead = beats * interval + firstLead;
    setIsCountingIn(true);
    runLater(lead + latency, [this, session] {
        if (playSession_ != session) return;
        setIsCountingIn(false);
        if (reanchorAfterCountIn_ && isPlaying_) {
            reanchorAfterCountIn_ = false;
            reanchorClicks();
        }
    });
    return lead;
}

// The metronome at play: the stems are at the position when the host clock reads now + lead.
void StemPlayer::anchorClicks(double lead, double now) {
    anchorSong_ = currentTime_;
    anchorHost_ = now + lead;
    if (metronomeBeats_.empty()) {
        nextBeat_ = 0;
    } else {
        nextBeat_ = firstBeatFrom(currentTime_ - kBeatAtStart);
        if (!engine_->clickNode().isPlaying()) engine_->clickNode().play();
    }
    scheduleClicks();
}

void StemPlayer::scheduleClicks() {
    if (!isPlaying_ || metronomeBeats_.empty() || !clicks_) return;
    const double horizon = currentTime_ + rate_;  // the song time one wall second ahead
    const double latency = engine_->timePitchLatency();
    const double now = engine_->hostTime();
    std::erase_if(scheduledClicks_, [now](const ScheduledClick& click) { return click.hostTime < now - 1.0; });
    while (nextBeat_ < metronomeBeats_.size()) {
        const MetronomeBeat& beat = metronomeBeats_[nextBeat_];
        if (beat.time > horizon) break;
        ++nextBeat_;
        if (loop_ && !(beat.time < loop_->upper - kLoopEndMargin)) continue;
        const double due = (beat.time - anchorSong_) / rate_ + anchorHost_ + latency;
        if (due > now + kClickTooSoon) scheduleClick({due, beat.accent});
    }
}

void StemPlayer::scheduleClick(const ScheduledClick& click) {
    engine_->clickNode().scheduleBuffer(click.accent ? clicks_->accent : clicks_->beat, click.hostTime);
    scheduledClicks_.push_back(click);
}

void StemPlayer::stopClickNode() {
    engine_->clickNode().stop();
    scheduledClicks_.clear();
}

// The metronome clicks scheduled but not heard yet. The stems are heard the time-pitch latency after
// their position, and so are the clicks on their beats: at a loop restart the last beats of the
// pass are still to come.
std::vector<StemPlayer::ScheduledClick> StemPlayer::clicksStillToSound() const {
    const double now = engine_->hostTime();
    std::vector<ScheduledClick> pending;
    for (const auto& click : scheduledClicks_)
        if (click.hostTime > now + kClickTooSoon) pending.push_back(click);
    return pending;
}

// After a speed or beat-list change while playing: drops the clicks scheduled and schedules them
// again from where the stems are now.
void StemPlayer::reanchorClicks() {
    stopClickNode();
    auto& clickNode = engine_->clickNode();
    if (metronomeBeats_.empty()) {
        nextBeat_ = 0;
        return;
    }
    if (const auto rendered = renderedPosition()) {
        anchorSong_ = rendered->time;
        anchorHost_ = rendered->hostTime;
        nextBeat_ = firstBeatAfter(rendered->time + kBeatAfterChange);
    } else {
        // The stems have not started yet: the anchor of the play still holds.
        nextBeat_ = firstBeatFrom(anchorSong_ - kBeatAtStart);
    }
    clickNode.play();
    scheduleClicks();
}

// The engine moves a start later when a stem's first frames were not read in time: once the stems
// play, the metronome is anchored again where they are, unless they started when it expected.
void StemPlayer::followLateStart() {
    if (startChecked_ || isCountingIn_) return;
    const auto rendered = renderedPosition();
    if (!rendered) return;
    startChecked_ = true;
    const double expected = anchorHost_ + (rendered->time - anchorSong_) / rate_;
    if (!metronomeBeats_.empty() && rendered->hostTime - expected > kLateStart) reanchorClicks();
}

// Where the stems are, and the host time at which they were there; none before they have started.
std::optional<StemPlayer::RenderedPosition> StemPlayer::renderedPosition() const {
    if (stems_.empty()) return std::nullopt;
    std::optional<std::int64_t> sampleTime;
    const double host = engine_->readReport([&] { sampleTime = stems_.front().node->playerSampleTime(); });
    if (!sampleTime || *sampleTime < 0) return std::nullopt;
    const double t = static_cast<double>(*sampleTime + startFrame_) / sampleRate_;
    return RenderedPosition{std::min(t, duration_), host};
}

std::size_t StemPlayer::firstBeatFrom(double time) const {
    const auto it = std::lower_bound(metronomeBeats_.begin(), metronomeBeats_.end(), time,
                                     [](const MetronomeBeat& beat, double t) { return beat.time < t; });
    return static_cast<std::size_t>(it - metronomeBeats_.begin());
}

std::size_t StemPlayer::firstBeatAfter(double time) const {
    const auto it = std::upper_bound(metronomeBeats_.begin(), metronomeBeats_.end(), time,
                                     [](double t, const MetronomeBeat& beat) { return t < beat.time; });
    return static_cast<std::size_t>(it - metronomeBeats_.begin());
}

void StemPlayer::setMetronomeBeats(std::vector<MetronomeBeat> beats) {
    metronomeBeats_ = std::move(beats);
    if (!isPlaying_) return;
    if (isCountingIn_)
        reanchorAfterCountIn_ = true;  // stopping the click node now would cut the count-in
    else
        reanchorClicks();
}

void StemPlayer::audition(const std::vector<int>& notes, double strum) {
    if (!clicks_ || notes.empty()) return;
    ensureEngineRunning();
    auto buffer = std::make_shared<audio::PcmBuffer>(audio::PluckedNotes::render(notes, strum, clicks_->accent->sampleRate));
    auto& clickNode = engine_->clickNode();
    clickNode.play();
    clickNode.scheduleBuffer(std::move(buffer), std::nullopt, true);  // drops the clicks scheduled
    scheduledClicks_.clear();
}

void StemPlayer::runLater(double seconds, std::function<void()> work) {
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
    scheduler_->singleShot(delay, this, std::move(work));
}

void StemPlayer::pause() {
    if (!isPlaying_) return;
    const double t = renderTime();
    currentTime_ = t;
    clock_->setTime(t);
    stopNodes();
    ++playSession_;
    setIsCountingIn(false);
    setIsPlaying(false);
    stopTicker();
    startFrame_ = static_cast<std::int64_t>(currentTime_ * sampleRate_);
    scheduleSegments();
}

void StemPlayer::stop() {
    stopNodes();
    ++playSession_;
    setIsCountingIn(false);
    setIsPlaying(false);
    stopTicker();
}

void StemPlayer::releaseOutput() {
    stop();
    outputRetry_.cancel();
    engine_->stop();
}

void StemPlayer::seek(double time) {
    const bool wasPlaying = isPlaying_;
    stopNodes();
    setIsPlaying(false);
    double t = time > 0 ? time : 0;  // NaN goes to the start as well
    t = std::min(duration_, t);
    moveTo(t);
    if (onTime) onTime(currentTime_);
    if (wasPlaying) play(false);
}

void StemPlayer::moveTo(double time) {
    currentTime_ = time;
    clock_->setTime(time);
    startFrame_ = static_cast<std::int64_t>(time * sampleRate_);
    scheduleSegments();
}

double StemPlayer::renderTime() const {
    if (stems_.empty()) return currentTime_;
    const auto sampleTime = stems_.front().node->playerSampleTime();
    if (!sampleTime) return currentTime_;
    const double t = static_cast<double>(std::max<std::int64_t>(0, *sampleTime) + startFrame_) / sampleRate_;
    return std::min(t, duration_);
}

void StemPlayer::tick() {
    if (!isPlaying_) return;  // a late timer event after a pause or stop
    const double t = renderTime();
    currentTime_ = t;
    clock_->setTime(t);
    if (onTime) onTime(currentTime_);
    followLateStart();
    scheduleClicks();

    if (loop_ && currentTime_ >= loop_->upper) {
        if (onLoopRestart) onLoopRestart();
        const auto ending = clicksStillToSound();
        stopNodes();
        setIsPlaying(false);
        moveTo(loop_->lower);
        if (onTime) onTime(currentTime_);
        play(true);
        if (isPlaying_ && clicks_) {
            if (!ending.empty() && !engine_->clickNode().isPlaying()) engine_->clickNode().play();
            for (const auto& click : ending) scheduleClick(click);
        }
        return;
    }
    if (currentTime_ >= duration_ - kSongEndMargin) {
        pause();
        seek(loop_ ? loop_->lower : 0);
    }
}

void StemPlayer::handleConfigurationChange() {
    const bool wasPlaying = isPlaying_;
    const double t = wasPlaying ? renderTime() : currentTime_;
    stop();
    engine_->stop();
    currentTime_ = t;
    clock_->setTime(t);
    startFrame_ = static_cast<std::int64_t>(t * sampleRate_);
    scheduleSegments();
    // A sound server that shut down is not back a moment later: the player stays stopped where it
    // was, and the output is tried again later (or by the next Play), without a doomed start now.
    if (engine_->driver().deviceGone()) {
        noteOutputStart(false);
        return;
    }
    noteOutputStart(engine_->start().ok());  // a failure leaves the player stopped; play() checks again
    if (wasPlaying) play(false);
}

void StemPlayer::observeConfigurationChanges() {
    if (observingConfiguration_) return;
    observingConfiguration_ = true;
    QPointer<StemPlayer> self(this);
    engine_->driver().setStreamLostHandler([self] {
        // From the audio thread: hand over to the main thread, and only while the player exists.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->handleConfigurationChange();
            },
            Qt::QueuedConnection);
    });
}

void StemPlayer::applyVolumes() {
    for (auto& stem : stems_) {
        const auto entry = volumes_.find(stem.id);
        const float own = entry == volumes_.end() ? 1.0F : entry->second;
        float volume = own;
        if (soloed_)
            volume = *soloed_ == stem.id ? own : 0.0F;
        else if (muted_.contains(stem.id))
            volume = 0.0F;
        stem.node->setVolume(volume);
    }
}

void StemPlayer::ensureEngineRunning() {
    if (!engine_->isRunning()) noteOutputStart(engine_->start().ok());
}

QString StemPlayer::outputUnavailableText() {
    return QStringLiteral("No sound device answers, so the song can't play. Play works again as soon as one does.");
}

void StemPlayer::noteOutputStart(bool started) {
    if (started == !outputUnavailable_) return;
    outputUnavailable_ = !started;
    if (started)
        outputRetry_.cancel();
    else
        retryOutputLater();
    emit outputUnavailableChanged();
}

void StemPlayer::retryOutputLater() {
    if (outputRetry_.isPending()) return;
    outputRetry_ = scheduler_->singleShot(kOutputRetry, this, [this] {
        if (!outputUnavailable_) return;
        if (!engine_->isRunning() && !engine_->start()) {
            retryOutputLater();
            return;
        }
        noteOutputStart(true);
        // Ready to play from where it stopped (a load whose output failed scheduled nothing yet).
        if (!isPlaying_ && !stems_.empty()) seek(currentTime_);
    });
}

void StemPlayer::stopTicker() {
    keepAwake_.release();
    displayLink_->stop();
}

void StemPlayer::stopNodes() {
    for (auto& stem : stems_) stem.node->stop();
    stopClickNode();
}

void StemPlayer::scheduleSegments() {
    for (auto& stem : stems_) {
        const std::int64_t remaining = stem.node->frameCount() - startFrame_;
        if (remaining > 0) stem.node->scheduleSegment(startFrame_, remaining);
    }
}

void StemPlayer::setVolumes(std::map<std::string, float> volumes) {
    if (volumes == volumes_) return;
    volumes_ = std::move(volumes);
    applyVolumes();
    emit volumesChanged();
}

void StemPlayer::setMuted(std::set<std::string> muted) {
    if (muted == muted_) return;
    muted_ = std::move(muted);
    applyVolumes();
    emit mutedChanged();
}

void StemPlayer::setSoloed(std::optional<std::string> soloed) {
    if (soloed == soloed_) return;
    soloed_ = std::move(soloed);
    applyVolumes();
    emit soloedChanged();
}

bool StemPlayer::setRate(float rate) {
    if (!(rate > 0) || !std::isfinite(rate)) return false;
    if (rate == rate_) return true;
    rate_ = rate;
    engine_->setRate(rate);
    if (isPlaying_) {
        if (isCountingIn_)
            reanchorAfterCountIn_ = true;  // the count-in's clicks stay where they are
        else
            reanchorClicks();
    }
    emit rateChanged();
    return true;
}

void StemPlayer::setSemitones(int semitones) {
    engine_->setPitchCents(static_cast<float>(semitones) * 100.0F);
    if (semitones == semitones_) return;
    semitones_ = semitones;
    emit semitonesChanged();
}

void StemPlayer::setLoop(std::optional<LoopRange> loop) {
    if (loop == loop_) return;
    loop_ = loop;
    cueLoopStart();
    emit loopChanged();
}

// The loop's start is read ahead while the loop plays, so that a restart begins at once.
void StemPlayer::cueLoopStart() {
    const std::int64_t frame = loop_ ? static_cast<std::int64_t>(loop_->lower * sampleRate_) : -1;
    for (auto& stem : stems_) stem.node->cue(frame);
}

void StemPlayer::setIsPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void StemPlayer::setIsCountingIn(bool countingIn) {
    if (countingIn == isCountingIn_) return;
    isCountingIn_ = countingIn;
    emit isCountingInChanged();
}

void StemPlayer::setDuration(double duration) {
    if (duration == duration_) return;
    duration_ = duration;
    emit durationChanged();
}

QVariantMap StemPlayer::volumesForViews() const {
    QVariantMap map;
    for (const auto& [name, volume] : volumes_) map.insert(QString::fromStdString(name), volume);
    return map;
}

void StemPlayer::setVolumesFromViews(const QVariantMap& volumes) {
    std::map<std::string, float> map;
    for (auto it = volumes.begin(); it != volumes.end(); ++it) map[it.key().toStdString()] = it.value().toFloat();
    setVolumes(std::move(map));
}

QStringList StemPlayer::mutedForViews() const {
    QStringList list;
    for (const auto& name : muted_) list.append(QString::fromStdString(name));
    return list;
}

void StemPlayer::setMutedFromViews(const QStringList& muted) {
    std::set<std::string> set;
    for (const auto& name : muted) set.insert(name.toStdString());
    setMuted(std::move(set));
}

QString StemPlayer::soloedForViews() const { return soloed_ ? QString::fromStdString(*soloed_) : QString(); }

void StemPlayer::setSoloedFromViews(const QString& soloed) {
    setSoloed(soloed.isEmpty() ? std::nullopt : std::optional<std::string>(soloed.toStdString()));
}

QVariant StemPlayer::loopForViews() const {
    if (!loop_) return {};
    return QVariantMap{{QStringLiteral("lower"), loop_->lower}, {QStringLiteral("upper"), loop_->upper}};
}

}  // namespace harmolade
