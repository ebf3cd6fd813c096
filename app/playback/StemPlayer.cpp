#include "app/playback/StemPlayer.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/playback/StemStreamOpener.h"
#include "app/playback/engine/PortAudioOutput.h"

namespace harmolade {

namespace {

constexpr double kStartLead = 0.05;       // all stems start this far ahead, on one host time
constexpr double kSongEndMargin = 0.01;
constexpr int kTicksPerSecond = 60;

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

StemPlayer::StemPlayer(QObject* parent) : StemPlayer(std::make_unique<audio::PortAudioOutput>(), parent) {}

StemPlayer::StemPlayer(std::unique_ptr<audio::OutputDriver> output, QObject* parent)
    : QObject(parent),
      clock_(new PlaybackClock(this)),
      engine_(std::make_unique<audio::AudioEngine>(std::move(output))),
      displayLink_(new QTimer(this)) {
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
    observeConfigurationChanges();
    if (auto started = engine_->start(); !started) return started;
    seek(0);
    return {};
}

void StemPlayer::play(bool countIn) {
    (void)countIn;  // the count-in rides on the click node and is added with the loop features
    if (isPlaying_ || stems_.empty()) return;
    ensureEngineRunning();
    // Without a running output nothing would render or move the position: stay stopped.
    if (!engine_->isRunning()) return;
    const double now = engine_->hostTime();
    ++playSession_;
    const double lead = kStartLead;
    setIsCountingIn(false);
    const double start = now + lead;
    for (auto& stem : stems_) stem.node->play(start);
    setIsPlaying(true);

    stopTicker();
    keepAwake_.hold(QStringLiteral("Playing a song"));
    displayLink_->start();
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

    if (loop_ && currentTime_ >= loop_->upper) {
        if (onLoopRestart) onLoopRestart();
        stopNodes();
        setIsPlaying(false);
        moveTo(loop_->lower);
        if (onTime) onTime(currentTime_);
        play(true);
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
    (void)engine_->start();  // a failure leaves the player stopped; play() checks again
    currentTime_ = t;
    clock_->setTime(t);
    startFrame_ = static_cast<std::int64_t>(t * sampleRate_);
    scheduleSegments();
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
    if (!engine_->isRunning()) (void)engine_->start();
}

void StemPlayer::stopTicker() {
    keepAwake_.release();
    displayLink_->stop();
}

void StemPlayer::stopNodes() {
    for (auto& stem : stems_) stem.node->stop();
    engine_->clickNode().stop();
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
    emit loopChanged();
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
