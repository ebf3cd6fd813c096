#pragma once
// Plays the stems of one song together through one audio graph: a player node per stem, a submix,
// the time-pitch stage and the main mix. Keeps the play position, publishes it sixty times a second
// through its clock, pauses, seeks, changes speed and transposition, applies per-stem volume, mute
// and solo, loops a range and keeps the display awake while playing.
//
// The engine keeps the loop: the stems' segment ends at the loop's end, and the render thread goes on
// to the next pass by itself, on the frame, with the count-in before it and the changes worked out for
// it ahead (the speed trainer's step, the part listen-then-play mutes), whatever the main thread is
// doing; the song's end is found there too. The main thread follows what the engine did, in order, on
// its tick: the clock, onLoopRestart, onCountInBeat.
//
// The click node, which bypasses the time-pitch stage, plays three more things: a count-in before a
// start, metronome clicks at song times (placed by the render thread where each beat of the stems
// comes out, so they stay on the stretched beats at any speed, through every loop pass) and
// auditioned notes.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/playback/DisplaySleepInhibitor.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/PcmBuffer.h"
#include "app/shell/Scheduler.h"
#include "core/Result.h"

namespace harmolade {

class StemPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The song screen owns the stem player.")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QVariantMap volumes READ volumesForViews WRITE setVolumesFromViews NOTIFY volumesChanged)
    Q_PROPERTY(QStringList muted READ mutedForViews WRITE setMutedFromViews NOTIFY mutedChanged)
    Q_PROPERTY(QString soloed READ soloedForViews WRITE setSoloedFromViews NOTIFY soloedChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(int semitones READ semitones WRITE setSemitones NOTIFY semitonesChanged)
    Q_PROPERTY(QVariant loop READ loopForViews NOTIFY loopChanged)
    Q_PROPERTY(bool isCountingIn READ isCountingIn NOTIFY isCountingInChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock CONSTANT)
    Q_PROPERTY(QStringList stemNames READ stemNamesForViews NOTIFY stemsChanged)
    Q_PROPERTY(bool outputUnavailable READ outputUnavailable NOTIFY outputUnavailableChanged)
    Q_PROPERTY(QString outputUnavailableText READ outputUnavailableText CONSTANT)

public:
    // Stem name → file; the recording alone is the single entry "original".
    using StemFiles = std::map<std::string, std::filesystem::path>;
    struct LoopRange {
        double lower = 0;
        double upper = 0;
        bool operator==(const LoopRange&) const = default;
    };
    struct Stem {
        std::string id;
        audio::StemNode* node = nullptr;
    };
    struct Clicks {
        std::shared_ptr<const audio::PcmBuffer> accent;
        std::shared_ptr<const audio::PcmBuffer> beat;
    };
    // A metronome click at a song time; accented on bar starts.
    struct MetronomeBeat {
        double time = 0;
        bool accent = false;
        bool operator==(const MetronomeBeat&) const = default;
    };
    // The clicks of a count-in and the beat interval at normal speed.
    struct CountIn {
        int beats = 0;
        double interval = 0;
    };

    // Plays through the default sound device, with timers of the main thread's event loop.
    explicit StemPlayer(QObject* parent = nullptr);
    // Plays through the given output (the offline driver in tests and tools).
    explicit StemPlayer(std::unique_ptr<audio::OutputDriver> output, QObject* parent = nullptr);
    // Plays through the given output, timing the count-in's callbacks with `scheduler`.
    StemPlayer(std::unique_ptr<audio::OutputDriver> output, Scheduler& scheduler, QObject* parent = nullptr);
    ~StemPlayer() override;

    // Builds the graph for these stems and rewinds to 0. Fails with the error of the first stem that
    // cannot be opened (the player is then left without stems) or with the output's start error.
    Result<void> load(const StemFiles& stems);
    Q_INVOKABLE void play(bool withCountIn = false);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seek(double time);
    // Stops and lets the output go now rather than with the player, so that the player of the song
    // opened next can take it over. Play starts it again.
    void releaseOutput();

    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    PlaybackClock* clock() const { return clock_; }
    const std::vector<Stem>& stems() const { return stems_; }
    // The loaded stems' names, in the order of `stems`.
    std::vector<std::string> stemNames() const;
    double sampleRate() const { return sampleRate_; }
    std::int64_t startFrame() const { return startFrame_; }
    bool isCountingIn() const { return isCountingIn_; }
    int playSession() const { return playSession_; }

    const std::map<std::string, float>& volumes() const { return volumes_; }
    void setVolumes(std::map<std::string, float> volumes);
    const std::set<std::string>& muted() const { return muted_; }
    void setMuted(std::set<std::string> muted);
    const std::optional<std::string>& soloed() const { return soloed_; }
    void setSoloed(std::optional<std::string> soloed);

    float rate() const { return rate_; }
    // Refuses (and returns false for) a speed that is not a positive finite number.
    bool setRate(float rate);
    int semitones() const { return semitones_; }
    void setSemitones(int semitones);

    const std::optional<LoopRange>& loop() const { return loop_; }
    void setLoop(std::optional<LoopRange> loop);

    // No sound device answers (the output failed to start, or its server went away): the player
    // stays stopped where it is, and tries the output again every `kOutputRetry` until one answers.
    bool outputUnavailable() const { return outputUnavailable_; }
    static QString outputUnavailableText();
    static constexpr std::chrono::milliseconds kOutputRetry{1000};

    const std::optional<Clicks>& clicks() const { return clicks_; }
    bool keepsDisplayAwake() const { return keepAwake_.isHeld(); }
    audio::AudioEngine& engine() { return *engine_; }

    // Called with the position on every tick, after a seek and after a loop restart.
    std::function<void(double)> onTime;
    // Called once per loop restart, before the jump back (the engine made the restart already; the
    // changes planLoopPass worked out for it were made on its frame, and are only noted when made again
    // here).
    std::function<void()> onLoopRestart;
    // What a loop restart changes for the pass it begins: a speed, and the stems muted.
    struct PassChange {
        std::optional<float> rate;
        std::optional<std::set<std::string>> muted;
    };
    // Asked while a loop plays what the `ahead`-th restart from now (1: the next one) will change,
    // when the speed before it is `rate`; handed to the engine so that the change comes on the
    // restart's frame. Asked again after each restart and each change of the loop, speed or mix.
    std::function<PassChange(int ahead, float rate)> planLoopPass;
    // A setting that planLoopPass or countIn read changed: asks them again for the restarts to come.
    void replanLoopRestarts();
    // Asked with the position before a start that wants a count-in; no answer, or no beats, means
    // none.
    std::function<std::optional<CountIn>(double songTime)> countIn;
    // Called as each count-in click sounds, with its index from 0 and the number of clicks.
    std::function<void(int index, int count)> onCountInBeat;

    // The metronome, in ascending time; empty = off. Setting it while playing schedules afresh.
    const std::vector<MetronomeBeat>& metronomeBeats() const { return metronomeBeats_; }
    void setMetronomeBeats(std::vector<MetronomeBeat> beats);

    // Plays MIDI notes at once as plucked strings, `strum` seconds apart (a chord is strummed
    // 0.03 s apart). Nothing happens before the first load with stems or for no notes.
    void audition(const std::vector<int>& notes, double strum);

    // The position the engine last reported for the stems, or the last known one.
    double renderTime() const;
    // One step of the 60 Hz timer: what the engine did (restarts, count-in clicks, the song's end), then
    // the position; public so that tests can drive the player with an offline clock.
    void tick();
    // The output went away or changed (for `reason`, which goes to the log): restart it and resume
    // where playback was.
    void handleConfigurationChange(const QString& reason = {});

signals:
    // The set of loaded stems changed (a load with other names, or a failed load that left none).
    void stemsChanged();
    void isPlayingChanged();
    void durationChanged();
    void volumesChanged();
    void mutedChanged();
    void soloedChanged();
    void rateChanged();
    void semitonesChanged();
    void loopChanged();
    void isCountingInChanged();
    void outputUnavailableChanged();

private:
    Result<void> loadStems(const StemFiles& files);
    QStringList stemNamesForViews() const;

    void applyVolumes();
    void cueLoopStart();
    double startCountIn(double now, double firstLead, int session);
    void stopClickNode();
    void sendMetronome();
    StemPlayer(std::unique_ptr<audio::OutputDriver> output, std::unique_ptr<Scheduler> ownScheduler,
               Scheduler* scheduler, QObject* parent);
    void runLater(double seconds, std::function<void()> work);
    void ensureEngineRunning();
    // Takes the outcome of an attempt to start the output.
    void noteOutputStart(bool started);
    void retryOutputLater();
    void stopTicker();
    void stopNodes();
    void scheduleSegments();
    void moveTo(double time);
    void setIsPlaying(bool playing);
    void setIsCountingIn(bool countingIn);
    void setDuration(double duration);
    void observeConfigurationChanges();

    // The loop as the engine plays it: only a range within the first stem that ends after it starts
    // (one past the song's end never restarts; the song's end rewinds to its start).
    bool engineLoops() const;
    audio::StemStream::Program programFrom(std::int64_t start) const;
    audio::AudioEngine::RestartCountIn restartCountIn() const;
    void planNextPasses();
    std::vector<float> stemVolumes(const std::set<std::string>& muted) const;
    void takeEngineEvents();
    void followRestart(const audio::EngineEvent& restart);

    QVariantMap volumesForViews() const;
    void setVolumesFromViews(const QVariantMap& volumes);
    QStringList mutedForViews() const;
    void setMutedFromViews(const QStringList& muted);
    QString soloedForViews() const;
    void setSoloedFromViews(const QString& soloed);
    QVariant loopForViews() const;

    bool isPlaying_ = false;
    double currentTime_ = 0;
    PlaybackClock* clock_;
    double duration_ = 0;
    std::map<std::string, float> volumes_;
    std::set<std::string> muted_;
    std::optional<std::string> soloed_;
    float rate_ = 1.0F;
    int semitones_ = 0;
    std::optional<LoopRange> loop_;
    bool isCountingIn_ = false;
    int playSession_ = 0;
    std::vector<Stem> stems_;
    std::unique_ptr<audio::AudioEngine> engine_;
    double sampleRate_ = 44100;
    std::int64_t startFrame_ = 0;
    QTimer* displayLink_;
    std::optional<Clicks> clicks_;
    std::vector<MetronomeBeat> metronomeBeats_;
    std::uint32_t serial_ = 0;      // the segment the engine was last told to play
    int restartsFollowed_ = 0;      // loop restarts of that segment the main thread has followed
    // While a restart is followed: what the engine changed on its frame, and whether the screen's
    // onLoopRestart made the same changes.
    const audio::EngineEvent* following_ = nullptr;
    bool followedRate_ = false;
    bool followedMix_ = false;
    std::unique_ptr<Scheduler> ownScheduler_;
    Scheduler* scheduler_;
    DisplaySleepInhibitor keepAwake_;
    bool observingConfiguration_ = false;
    bool outputUnavailable_ = false;
    ScheduledWork outputRetry_;
};

}  // namespace harmolade
