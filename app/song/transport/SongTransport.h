#pragma once
// The song screen's transport: play and pause, seeking, loops of bars, mutes and solos, speed and
// pitch, the switch between the stems and the recording, the page's play state, the short preview
// around a note, and the state and texts of the transport row's speed, pitch, loop and clicks
// controls with the sheets they open (the speed trainer and the tuner).
//
// A video-only song has no recording: its stem player stays empty, so the actions that need a
// recording do nothing, and play, pause, speed steps and seeks speak to the video page instead.

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/notation/BarSelection.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/TunerSheet.h"
#include "app/practice/BarRange.h"
#include "app/song/transport/PlayerPanelModel.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/TransportLabels.h"

namespace harmolade {

class SongScreen;

class SongTransport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its transport.")

    // The screen's transport state.
    Q_PROPERTY(QVariant scrubbing READ scrubbingForViews WRITE setScrubbingFromViews NOTIFY scrubbingChanged)
    Q_PROPERTY(bool showingMix READ showingMix WRITE setShowingMix NOTIFY showingMixChanged)
    Q_PROPERTY(bool preferOriginal READ preferOriginal WRITE setPreferOriginal NOTIFY preferOriginalChanged)
    Q_PROPERTY(double mixWidth READ mixWidth NOTIFY mixWidthMeasured)
    Q_PROPERTY(bool showingSpeeds READ showingSpeeds WRITE setShowingSpeeds NOTIFY showingSpeedsChanged)
    Q_PROPERTY(bool speedLongPressed READ speedLongPressed NOTIFY speedLongPressedChanged)
    Q_PROPERTY(bool showingTrainer READ showingTrainer WRITE setShowingTrainer NOTIFY showingTrainerChanged)
    Q_PROPERTY(bool showingTuner READ showingTuner WRITE setShowingTuner NOTIFY showingTunerChanged)
    Q_PROPERTY(harmolade::SpeedTrainerSheet* trainerSheet READ trainerSheet CONSTANT)
    Q_PROPERTY(harmolade::TunerSheet* tunerSheet READ tunerSheet NOTIFY showingTunerChanged)
    // The player panel's state and the preparation status shown in its place.
    Q_PROPERTY(harmolade::PlayerPanelModel* panel READ panel CONSTANT)
    Q_PROPERTY(harmolade::PlayerPreparation* preparation READ preparation CONSTANT)

    // The controls: see ControlLook::forViews for the keys.
    Q_PROPERTY(QVariantMap speed READ speedForViews NOTIFY controlsChanged)
    Q_PROPERTY(QVariantMap pitch READ pitchForViews NOTIFY controlsChanged)
    Q_PROPERTY(QVariantMap loop READ loopForViews NOTIFY controlsChanged)
    Q_PROPERTY(QVariantMap clicks READ clicksForViews NOTIFY controlsChanged)
    // The speed list, 100 % first: {"rate", "text", "checked"}.
    Q_PROPERTY(QVariantList speedRows READ speedRows NOTIFY controlsChanged)
    // The pitch picker, +6 first: {"semitones", "text", "checked"}.
    Q_PROPERTY(QVariantList pitchEntries READ pitchEntries NOTIFY controlsChanged)
    Q_PROPERTY(QString standardTuningFooter READ standardTuningFooter NOTIFY controlsChanged)
    Q_PROPERTY(QString tunerSubtitle READ tunerSubtitle NOTIFY controlsChanged)
    Q_PROPERTY(bool metronome READ metronome WRITE setMetronome NOTIFY controlsChanged)
    Q_PROPERTY(bool countIn READ countIn WRITE setCountIn NOTIFY controlsChanged)
    // Fixed texts and symbols of the controls, by name (see texts()).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using LoopRange = StemPlayer::LoopRange;

    // A loop found for bars must be longer than this.
    static constexpr double kShortestLoop = 0.2;
    // The preview around a note: it starts this long before the note and lasts this long in song
    // time; it is stopped only while the position is within the tolerance of where it should be.
    static constexpr double kPreviewLeadIn = 1.0;
    static constexpr double kPreviewLength = 2.5;
    static constexpr double kPreviewTolerance = 1.5;

    explicit SongTransport(SongScreen& screen);
    ~SongTransport() override;

    // ---- playing ----
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void restartFromTop();
    // Back to the start of the bar being played.
    Q_INVOKABLE void jumpToBarStart();
    // The play button: pause, or play with the count-in the settings ask for.
    Q_INVOKABLE void playButtonTapped();
    // Plays a short stretch of the song around a note (tab seconds), then pauses.
    void playFrom(double tabTime);
    // Pauses a preview that started at `start` (recording seconds) once its length has played,
    // unless the user has paused, seeked or played on elsewhere meanwhile.
    void stopPreviewLater(double start);
    // Sounds one MIDI pitch.
    void audition(int pitch);
    // Moves the cursor of the page's note editor one beat back (-1) or on (+1).
    void stepBeat(int direction, bool alt);

    // ---- seeking ----
    // A recording time; a video-only song's page moves and its clock shows the time at once.
    Q_INVOKABLE void seekToAudioTime(double audioTime);
    Q_INVOKABLE void seekToTabTime(double tabTime);

    // ---- bars and loops ----
    // The recording span of bars first…last, choosing the pass nearest the play position when a bar
    // is played more than once; none without bars or for a span of 0.2 s or less.
    std::optional<LoopRange> loopRange(int firstBar, int lastBar) const;
    // The bars that a span of recording time covers; an instant gives the bar it lies in.
    std::optional<BarRange> bars(double from, double to) const;
    // The bar number at a recording time (the time readout and the sections sheet read it).
    std::optional<int> currentBar(double audioTime) const;
    Q_INVOKABLE QVariant currentBarForViews(double audioTime) const;
    // Selects the bars in the page and loops and plays them.
    Q_INVOKABLE void loopBars(int firstBar, int lastBar);
    Q_INVOKABLE void clearLoop();
    // Clears the page's selection and leaves the player's loop playing.
    void deselectKeepingLoop();
    // The loop button: loops the bar being played, or ends the loop and the selection.
    Q_INVOKABLE void toggleBarLoop();

    // ---- mix ----
    Q_INVOKABLE void toggleMute(const QString& stem);
    Q_INVOKABLE void toggleMutePart();
    Q_INVOKABLE void toggleSolo(const QString& stem);
    Q_INVOKABLE void mixButtonTapped();
    // Plays the recording itself instead of the stems (true), or the stems, keeping the position, the
    // loop and the play state. The recording alone would fall silent under a stem's solo, so the solo
    // waits aside while it plays and comes back with the stems.
    virtual void setPreferOriginal(bool preferOriginal);
    virtual bool preferOriginal() const { return preferOriginal_; }
    // The solo of the mix: the player's, or the one set aside while the recording plays.
    std::optional<std::string> soloed() const;

    // ---- speed and pitch ----
    Q_INVOKABLE void setSpeed(int percent);
    Q_INVOKABLE void stepSpeed(int direction);
    Q_INVOKABLE void chooseSpeed(float rate);
    Q_INVOKABLE void setSemitones(int semitones);
    Q_INVOKABLE void stepSemitones(int direction);

    // ---- the controls' sheets ----
    // A click on the speed button opens the speed list; a long press opens the speed trainer.
    Q_INVOKABLE void speedButtonTapped();
    Q_INVOKABLE void speedButtonLongPressed();
    Q_INVOKABLE void showSpeedTrainer();
    // Pauses playback and shows the tuner.
    Q_INVOKABLE void openTuner();

    // ---- what the screen tells the transport ----
    // The page asks to play from this recording time.
    virtual void seekRequested(double audioTime);
    // The bars selected in the page changed: they loop at once.
    virtual void selectionDidChange(const std::optional<BarSelection>& selection);
    // The player's count-in started or ended.
    virtual void countingInDidChange(bool countingIn);
    // The tab's track list changed (a tab was loaded in the page).
    virtual void tracksDidChange();
    // Chooses the track of the user's part the first time a tab's tracks are known.
    void pickPartTrack();
    // The player started or stopped playing.
    virtual void playStateChanged(bool playing);
    // The player panel was measured.
    Q_INVOKABLE void mixWidthChanged(double width);

    // ---- state ----
    std::optional<double> scrubbing() const { return scrubbing_; }
    void setScrubbing(std::optional<double> time);
    bool showingMix() const { return showingMix_; }
    void setShowingMix(bool showing);
    double mixWidth() const { return mixWidth_; }
    bool showingSpeeds() const { return showingSpeeds_; }
    void setShowingSpeeds(bool showing);
    bool speedLongPressed() const { return speedLongPressed_; }
    bool showingTrainer() const { return showingTrainer_; }
    // Closing the trainer, by any means, also forgets a long press.
    void setShowingTrainer(bool showing);
    bool showingTuner() const { return showingTuner_; }
    // Each opening gets a tuner sheet with a new engine; closing drops it.
    void setShowingTuner(bool showing);
    SpeedTrainerSheet* trainerSheet() const { return trainerSheet_; }
    TunerSheet* tunerSheet() const { return tunerSheet_; }
    // Made on first use, once the screen's other parts exist.
    PlayerPanelModel* panel() const;
    PlayerPreparation* preparation() const { return preparation_; }

    // ---- the controls ----
    ControlLook speedLook() const;
    ControlLook pitchLook() const;
    ControlLook loopLook() const;
    ControlLook clicksLook() const;
    QVariantList speedRows() const;
    QVariantList pitchEntries() const;
    QString standardTuningFooter() const;
    // The tuning the tuner uses, under the "Tuner" entry.
    QString tunerSubtitle() const;
    bool metronome() const;
    void setMetronome(bool on);
    bool countIn() const;
    void setCountIn(bool on);
    // The clicks menu lists the foot-pedal keys while a keyboard is connected (the commands' flag,
    // which views follow directly).
    bool footPedalShown() const;
    static QVariantMap texts();

signals:
    void scrubbingChanged();
    void showingMixChanged();
    void preferOriginalChanged();
    void mixWidthMeasured();
    void showingSpeedsChanged();
    void speedLongPressedChanged();
    void showingTrainerChanged();
    void showingTunerChanged();
    // Any value a control shows changed.
    void controlsChanged();

protected:
    SongScreen& screen_;

private:
    StemPlayer& player() const;
    bool hasRecording() const;
    // The video page's seek, with the controller's time and clock following at once.
    void seekVideo(double audioTime);
    void setLoopKeepingPosition(const LoopRange& loop);
    void setSpeedLongPressed(bool pressed);
    void fillAlbumFromTab();
    void followControlInputs();

    QVariant scrubbingForViews() const;
    void setScrubbingFromViews(const QVariant& time);
    QVariantMap speedForViews() const { return speedLook().forViews(); }
    QVariantMap pitchForViews() const { return pitchLook().forViews(); }
    QVariantMap loopForViews() const { return loopLook().forViews(); }
    QVariantMap clicksForViews() const { return clicksLook().forViews(); }

    bool keepLoopOnDeselect_ = false;
    bool preferOriginal_ = false;
    // The solo set aside while the recording plays alone; empty while the stems play.
    std::optional<std::optional<std::string>> soloAside_;
    std::optional<double> scrubbing_;
    bool showingMix_ = false;
    double mixWidth_ = 0;
    bool showingSpeeds_ = false;
    bool speedLongPressed_ = false;
    bool showingTrainer_ = false;
    bool showingTuner_ = false;
    SpeedTrainerSheet* trainerSheet_;
    QPointer<TunerSheet> tunerSheet_;
    PlayerPreparation* preparation_;
    mutable PlayerPanelModel* panel_ = nullptr;
};

}  // namespace harmolade
