#include "app/playback/StemPlayer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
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

Q_LOGGING_CATEGORY(logPlayback, "org.harmolade.Harmolade.playback")

constexpr double kStartLead = 0.05;  // all stems start this far ahead, on one host time
constexpr int kTicksPerSecond = 60;
constexpr int kPassesPlanned = 2;    // loop restarts worked out ahead, so a late main thread misses none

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
    engine_->setClickSounds(clicks_->accent, clicks_->beat);

    bool volumesAdded = false;
    for (auto& [name, stream] : opened) {
        stems_.push_back(Stem{name, &engine_->attachStem(std::move(stream))});
        volumesAdded |= volumes_.emplace(name, 1.0F).second;  // a stem's volume survives a reload
    }
    if (volumesAdded) emit volumesChanged();

    applyVolumes();
    cueLoopStart();
    sendMetronome();  // its beats' frames at this set's rate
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
    // Usually 0.05 s; longer when the time-pitch stage has already taken in audio beyond that (at
    // slow speeds), since the stems would otherwise start late, off the clicks' times.
    const double firstLead = std::max(kStartLead, engine_->earliestStart() - now);
    double lead = firstLead;
    if (withCountIn)
        lead = startCountIn(now, firstLead, session);
    else
        setIsCountingIn(false);
    engine_->startStems(now + lead);
    setIsPlaying(true);
    planNextPasses();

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
        if (playSession_ == session) setIsCountingIn(false);
    });
    return lead;
}

void StemPlayer::stopClickNode() { engine_->clickNode().stop(); }

void StemPlayer::setMetronomeBeats(std::vector<MetronomeBeat> beats) {
    metronomeBeats_ = std::move(beats);
    sendMetronome();
    // Off while playing: nothing more clicks, not even what was already on its way.
    if (metronomeBeats_.empty() && isPlaying_ && !isCountingIn_) stopClickNode();
}

// The render thread clicks each beat where the stems' frame of it comes out of the time-pitch stage.
void StemPlayer::sendMetronome() {
    std::vector<audio::MetronomeClick> clicks;
    clicks.reserve(metronomeBeats_.size());
    for (const auto& beat : metronomeBeats_)
        if (std::isfinite(beat.time) && beat.time >= 0)
            clicks.push_back({static_cast<std::int64_t>(std::llround(beat.time * sampleRate_)), beat.accent});
    engine_->setMetronome(std::move(clicks));
}

void StemPlayer::audition(const std::vector<int>& notes, double strum) {
    if (!clicks_ || notes.empty()) return;
    ensureEngineRunning();
    auto buffer = std::make_shared<audio::PcmBuffer>(audio::PluckedNotes::render(notes, strum, clicks_->accent->sampleRate));
    auto& clickNode = engine_->clickNode();
    clickNode.play();
    clickNode.scheduleBuffer(std::move(buffer), std::nullopt, true);  // drops the clicks scheduled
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
    const auto frame = engine_->heardFrame(serial_);
    if (!frame) return currentTime_;  // the engine has not reached the segment asked for yet
    return std::min(static_cast<double>(std::max<std::int64_t>(0, *frame)) / sampleRate_, duration_);
}

void StemPlayer::tick() {
    takeEngineEvents();
    if (!isPlaying_) return;  // a late timer event after a pause or stop, or the song's end
    const double t = renderTime();
    currentTime_ = t;
    clock_->setTime(t);
    if (onTime) onTime(currentTime_);
}

// What the engine did since the last tick, in order: each restart as a jump back to the loop's start,
// the count-in's clicks as they sound, and the song's end as a pause and a rewind.
void StemPlayer::takeEngineEvents() {
    while (const auto event = engine_->nextEvent()) {
        if (event->serial != serial_ || !isPlaying_) continue;  // of a segment since replaced
        switch (event->kind) {
            case audio::EngineEvent::Kind::Restart: followRestart(*event); break;
            case audio::EngineEvent::Kind::CountInBeat:
                if (onCountInBeat) onCountInBeat(event->index, event->count);
                break;
            case audio::EngineEvent::Kind::CountInEnded: setIsCountingIn(false); break;
            case audio::EngineEvent::Kind::Ended:
                pause();
                seek(loop_ ? loop_->lower : 0);
                return;
        }
    }
}

void StemPlayer::followRestart(const audio::EngineEvent& restart) {
    restartsFollowed_ = restart.lap;
    const double upper = loop_ ? std::min(loop_->upper, duration_) : currentTime_;
    const double lower = loop_ ? loop_->lower : currentTime_;
    currentTime_ = upper;
    clock_->setTime(upper);
    if (onTime) onTime(currentTime_);
    following_ = &restart;
    followedRate_ = followedMix_ = false;
    if (onLoopRestart) onLoopRestart();
    following_ = nullptr;
    // What the plan changed and the screen did not do again (its settings changed meanwhile): the
    // screen's state is what holds, so the engine is put back to it.
    if (restart.rate > 0 && !followedRate_) engine_->setRate(rate_);
    if (restart.volumeCount > 0 && !followedMix_) applyVolumes();
    setIsPlaying(false);
    currentTime_ = lower;
    clock_->setTime(lower);
    if (onTime) onTime(currentTime_);
    setIsCountingIn(restart.count > 0);
    setIsPlaying(true);
    planNextPasses();
}

void StemPlayer::handleConfigurationChange(const QString& reason) {
    if (!reason.isEmpty()) qCWarning(logPlayback).noquote() << "The sound output is started again:" << reason;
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
    const auto started = engine_->start();
    if (!started) qCWarning(logPlayback).noquote() << "The sound output didn't start again:" << QString::fromStdString(started.error().message);
    noteOutputStart(started.ok());  // a failure leaves the player stopped; play() checks again
    if (wasPlaying) play(false);
}

void StemPlayer::observeConfigurationChanges() {
    if (observingConfiguration_) return;
    observingConfiguration_ = true;
    QPointer<StemPlayer> self(this);
    engine_->driver().setStreamLostHandler([self](const std::string& reason) {
        // From an audio thread: hand over to the main thread, and only while the player exists.
        QMetaObject::invokeMethod(
            qApp,
            [self, why = QString::fromStdString(reason)] {
                if (self) self->handleConfigurationChange(why);
            },
            Qt::QueuedConnection);
    });
}

void StemPlayer::applyVolumes() {
    const auto volumes = stemVolumes(muted_);
    // Following a restart whose plan set these very volumes on its frame: only noted.
    if (following_ && following_->volumeCount == volumes.size() &&
        std::equal(volumes.begin(), volumes.end(), following_->volumes)) {
        for (std::size_t i = 0; i < stems_.size(); ++i) stems_[i].node->noteVolume(volumes[i]);
        followedMix_ = true;
        return;
    }
    for (std::size_t i = 0; i < stems_.size(); ++i) stems_[i].node->setVolume(volumes[i]);
    if (!following_) planNextPasses();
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
    engine_->stopStems();
    stopClickNode();
}

void StemPlayer::scheduleSegments() {
    if (stems_.empty()) return;
    const auto program = programFrom(startFrame_);
    serial_ = engine_->scheduleStems(program);
    restartsFollowed_ = 0;
    engine_->changeLoop(program.end, program.loopFrom, restartCountIn());
}

bool StemPlayer::engineLoops() const {
    if (!loop_ || stems_.empty()) return false;
    const auto lower = static_cast<std::int64_t>(loop_->lower * sampleRate_);
    const auto upper = static_cast<std::int64_t>(loop_->upper * sampleRate_);
    return lower >= 0 && lower < upper && upper <= stems_.front().node->frameCount();
}

audio::StemStream::Program StemPlayer::programFrom(std::int64_t start) const {
    if (engineLoops())
        return {start, static_cast<std::int64_t>(loop_->upper * sampleRate_), static_cast<std::int64_t>(loop_->lower * sampleRate_)};
    return {start, stems_.empty() ? 0 : stems_.front().node->frameCount(), -1};
}

// Asked at the loop's start, as a restart plays from there.
audio::AudioEngine::RestartCountIn StemPlayer::restartCountIn() const {
    if (!engineLoops() || !countIn || !clicks_) return {};
    const auto answer = countIn(loop_->lower);
    if (!answer || answer->beats <= 0 || !(answer->interval > 0) || !std::isfinite(answer->interval)) return {};
    return {answer->beats, std::max<std::int64_t>(1, std::llround(answer->interval * sampleRate_))};
}

void StemPlayer::replanLoopRestarts() {
    if (!isPlaying_ || !engineLoops()) return;
    const auto program = programFrom(startFrame_);
    engine_->changeLoop(program.end, program.loopFrom, restartCountIn());
    planNextPasses();
}

// The next restarts' changes, each from the state the one before leaves.
void StemPlayer::planNextPasses() {
    if (!isPlaying_ || !engineLoops() || !planLoopPass) return;
    float rate = rate_;
    for (int ahead = 1; ahead <= kPassesPlanned; ++ahead) {
        const PassChange change = planLoopPass(ahead, rate);
        audio::AudioEngine::PassPlan plan;
        plan.lap = restartsFollowed_ + ahead;
        if (change.rate && *change.rate > 0 && std::isfinite(*change.rate)) {
            plan.rate = *change.rate;
            rate = *change.rate;
        }
        if (change.muted) plan.volumes = stemVolumes(*change.muted);
        engine_->planRestart(plan);
    }
}

// Each stem's volume by the mix rules, with `muted` as the muted stems.
std::vector<float> StemPlayer::stemVolumes(const std::set<std::string>& muted) const {
    std::vector<float> volumes;
    volumes.reserve(stems_.size());
    for (const auto& stem : stems_) {
        const auto entry = volumes_.find(stem.id);
        const float own = entry == volumes_.end() ? 1.0F : entry->second;
        if (soloed_)
            volumes.push_back(*soloed_ == stem.id ? own : 0.0F);
        else
            volumes.push_back(muted.contains(stem.id) ? 0.0F : own);
    }
    return volumes;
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
    if (rate == rate_) {
        if (following_ && following_->rate == rate) followedRate_ = true;
        return true;
    }
    rate_ = rate;
    // Following a restart whose plan set this speed on its frame: only noted.
    if (following_ && following_->rate == rate) {
        engine_->noteRate(rate);
        followedRate_ = true;
    } else {
        engine_->setRate(rate);
        if (!following_) planNextPasses();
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
    if (!stems_.empty()) {
        if (isPlaying_) {
            // The stems play on, and the engine takes up the new range from where they are.
            const auto program = programFrom(startFrame_);
            engine_->changeLoop(program.end, program.loopFrom, restartCountIn());
        } else {
            scheduleSegments();
        }
    }
    emit loopChanged();
    planNextPasses();  // after the screen has heard of the new loop and begun its count of passes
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
