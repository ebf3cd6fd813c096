/*
 * Turns the song screen's taps, page events and requests into calls on the stem player or, for a
 * video-only song, on the video controller. The tab and the recording have separate times, so bar
 * lookups and seeks convert through the screen's tabTime and audioTime. Loops follow the bar
 * selection: loopBars and clearLoop change both the page and the player, and selectionDidChange
 * derives the loop from a selection. Switching to the original recording reloads the player, so
 * position, loop, solo and play state are carried across by hand. The flags for the open sheets
 * also live here and signal only on a change.
 */
#include "app/song/transport/SongTransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "app/account/Analytics.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/TunerEngine.h"
#include "app/playback/TunerSheet.h"
#include "app/practice/Instrument.h"
#include "app/practice/PracticeTracker.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/TabScripts.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tour/SongTour.h"
#include "app/song/transport/BarLookup.h"
#include "app/song/transport/SpeedSteps.h"
#include "app/web/YouTubeVideoController.h"
#include "shared/MacWording.h"

namespace harmolade {

SongTransport::SongTransport(SongScreen& screen)
    : QObject(&screen),
      screen_(screen),
      trainerSheet_(new SpeedTrainerSheet(screen.env().settings, this)),
      preparation_(new PlayerPreparation(screen, this)) {
    followControlInputs();
}

SongTransport::~SongTransport() = default;

StemPlayer& SongTransport::player() const { return *screen_.player(); }

PlayerPanelModel* SongTransport::panel() const {
    // Made on the first call and reused after that. The cast is needed because this getter is
    // const while the panel takes a non-const parent.
    if (!panel_) panel_ = new PlayerPanelModel(screen_, const_cast<SongTransport*>(this));
    return panel_;
}

// The test for whether the stem player has something to play; it says nothing about a video.
bool SongTransport::hasRecording() const { return player().duration() > 0; }

// The controls follow the player, the page's selection, the settings and the current track; the
// trainer sheet shows the player's speed and whether it loops.
void SongTransport::followControlInputs() {
    StemPlayer* p = screen_.player();
    const auto changed = [this] { emit controlsChanged(); };
    connect(p, &StemPlayer::rateChanged, this, changed);
    connect(p, &StemPlayer::semitonesChanged, this, changed);
    connect(p, &StemPlayer::loopChanged, this, changed);
    connect(screen_.tab(), &TabController::selectionChanged, this, changed);
    connect(&screen_.settings(), &SongSettings::trainerOnChanged, this, changed);
    connect(&screen_.settings(), &SongSettings::metronomeChanged, this, changed);
    connect(&screen_.settings(), &SongSettings::countInChanged, this, changed);
    connect(&screen_, &SongScreen::trackChanged, this, changed);

    const auto trainerFollows = [this, p] {
        trainerSheet_->setCurrentRate(p->rate());
        trainerSheet_->setLooping(p->loop().has_value());
    };
    // Called once by hand, because the signals report only later changes and the sheet needs the
    // present rate and loop from the start.
    trainerFollows();
    connect(p, &StemPlayer::rateChanged, this, trainerFollows);
    connect(p, &StemPlayer::loopChanged, this, trainerFollows);
    connect(&screen_, &SongScreen::trackChanged, this, [this] {
        // The tuner sheet exists only while it is shown, so a track change at other times has
        // nothing to update.
        if (tunerSheet_) tunerSheet_->setStrings(screen_.tunerTuning().notes);
    });
}

// ---- playing ----

void SongTransport::playPause() {
    // Must come before hasRecording, which looks at the stem player alone and would end the method
    // for a song that is only a video.
    if (screen_.isVideoOnly()) {
        YouTubeVideoController* video = screen_.video();
        if (video->isPlaying())
            video->pause();
        else
            video->play();
        return;
    }
    if (!hasRecording()) return;
    if (player().isPlaying())
        player().pause();
    else
        player().play(true);
}

void SongTransport::restartFromTop() {
    if (!hasRecording()) return;
    player().seek(0);
    player().play(true);
}

void SongTransport::jumpToBarStart() {
    const auto& bars = screen_.practice().bars;
    // The bars are in tab time and the player reports recording time, so the position is converted
    // for the lookup; seekToTabTime converts the bar's start back.
    const auto position = barLookup::startedBy(bars, screen_.tabTime(player().currentTime()));
    if (position) seekToTabTime(bars[*position].start);
}

void SongTransport::playButtonTapped() {
    if (player().isPlaying())
        player().pause();
    else
        player().play(true);
}

void SongTransport::playFrom(double tabTime) {
    const double audioTime = screen_.audioTime(tabTime);
    if (!std::isfinite(audioTime)) return;
    // Starts a little early so the note is heard with its lead-in, but not before the recording
    // begins.
    player().seek(std::max(0.0, audioTime - kPreviewLeadIn));
    player().play(true);
    // Passes the position read back from the player, not the tab time asked for, as the later
    // check compares positions in the recording.
    stopPreviewLater(player().currentTime());
}

void SongTransport::stopPreviewLater(double start) {
    const double rate = player().rate();
    // The preview length is measured in the recording, so the wait grows as playback slows: at a
    // rate of 0.5 it is twice as long.
    const double wait = kPreviewLength / rate;
    const auto delay = std::chrono::milliseconds(std::llround(wait * 1000.0));
    // A guarded pointer, since the player may be gone by the time the timer fires.
    QPointer<StemPlayer> p = screen_.player();
    screen_.scheduler().singleShot(delay, this, [p, start] {
        if (!p || !p->isPlaying()) return;
        // Pauses only if playback is about where an undisturbed preview would have got to. With a
        // start of 10 s, the position must be within the tolerance of 10 plus the preview length;
        // if the user has sought elsewhere meanwhile, the song plays on.
        if (std::abs(p->currentTime() - start - kPreviewLength) < kPreviewTolerance) p->pause();
    });
}

void SongTransport::audition(int pitch) { player().audition({pitch}, 0); }

void SongTransport::stepBeat(int direction, bool alt) {
    // Takes the position from whichever player the song uses; the editor is given it in tab time.
    const double time = screen_.isVideoOnly() ? screen_.video()->currentTime() : player().currentTime();
    screen_.editor()->stepBeat(screen_.tabTime(time), direction, alt);
}

// ---- seeking ----

void SongTransport::seekVideo(double audioTime) {
    const double t = std::max(0.0, audioTime);
    YouTubeVideoController* video = screen_.video();
    video->seek(t);
    video->setCurrentTime(t);
    video->syncClock();
}

void SongTransport::seekToAudioTime(double audioTime) {
    // A time that is not finite is dropped here, before it can reach either player.
    if (!std::isfinite(audioTime)) return;
    if (screen_.isVideoOnly())
        seekVideo(audioTime);
    else if (hasRecording())
        player().seek(audioTime);
}

void SongTransport::seekToTabTime(double tabTime) {
    const double audioTime = screen_.audioTime(tabTime);
    if (!std::isfinite(audioTime)) return;
    if (screen_.isVideoOnly())
        seekVideo(audioTime);
    else
        player().seek(std::max(0.0, audioTime));
}

void SongTransport::seekRequested(double audioTime) {
    if (!std::isfinite(audioTime)) return;
    // Chosen by whether the player holds stems, not by isVideoOnly as in the other seeks, so a
    // player with nothing loaded leaves the request to the video.
    if (!player().stems().empty())
        player().seek(audioTime);
    else
        seekVideo(audioTime);
}

// ---- bars and loops ----

std::optional<SongTransport::LoopRange> SongTransport::loopRange(int firstBar, int lastBar) const {
    const auto& bars = screen_.practice().bars;
    // The present position goes along with the bar numbers to help choose the positions in the
    // list. What comes back are indexes into bars, not bar numbers.
    const auto positions = barLookup::loopPositions(bars, firstBar, lastBar, screen_.tabTime(player().currentTime()));
    if (!positions) return std::nullopt;
    const double lower = screen_.audioTime(bars[positions->first].start);
    const double upper = screen_.audioTime(bars[positions->last].end);
    // Both ends must map to finite times, and a range no longer than kShortestLoop is refused.
    // Callers get no range and decide for themselves whether to clear the loop or leave it.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower + kShortestLoop)) return std::nullopt;
    return LoopRange{lower, upper};
}

std::optional<BarRange> SongTransport::bars(double from, double to) const {
    return barLookup::covering(screen_.practice().bars, screen_.tabTime(from), screen_.tabTime(to));
}

std::optional<int> SongTransport::currentBar(double audioTime) const {
    if (!std::isfinite(audioTime)) return std::nullopt;
    return barLookup::currentBar(screen_.practice().bars, screen_.tabTime(audioTime));
}

QVariant SongTransport::currentBarForViews(double audioTime) const {
    const auto bar = currentBar(audioTime);
    return bar ? QVariant(*bar) : QVariant();
}

void SongTransport::setLoopKeepingPosition(const LoopRange& loop) {
    player().setLoop(loop);
    const double now = player().currentTime();
    // The ends count as inside. With a loop from 10 to 14 s, a position of 12 stays where it is
    // and one of 15 jumps to 10.
    if (now < loop.lower || now > loop.upper) player().seek(loop.lower);
}

void SongTransport::loopBars(int firstBar, int lastBar) {
    const auto selection = BarSelection::between(firstBar, lastBar);
    if (!selection) return;
    // Selected before the check for a recording, so the bars are marked on the page even when
    // there is nothing to loop.
    screen_.tab()->select(selection);
    if (!hasRecording()) return;
    const auto range = loopRange(firstBar, lastBar);
    if (!range) return;
    player().setLoop(range);
    // Goes to the loop's start even from inside it, unlike setLoopKeepingPosition, because asking
    // for these bars means hearing them from the top.
    player().seek(range->lower);
    player().play(true);
}

void SongTransport::clearLoop() {
    screen_.tab()->select(std::nullopt);
    player().setLoop(std::nullopt);
}

void SongTransport::deselectKeepingLoop() {
    // The flag is up only during the select call, so this relies on selectionDidChange running
    // before select returns. If it ran later, the empty selection would clear the loop.
    keepLoopOnDeselect_ = true;
    screen_.tab()->select(std::nullopt);
    keepLoopOnDeselect_ = false;
}

void SongTransport::toggleBarLoop() {
    // Either a loop or a selection counts as on, so one press clears both, including a selection
    // whose bars gave no loop.
    if (player().loop() || screen_.tab()->selection()) {
        clearLoop();
        return;
    }
    const double now = player().currentTime();
    // The same time at both ends asks for the bar under the playhead.
    if (const auto range = bars(now, now)) loopBars(range->lower, range->upper);
}

void SongTransport::selectionDidChange(const std::optional<BarSelection>& selection) {
    // An empty selection from deselectKeepingLoop skips this whole block, so the loop stays; any
    // other empty selection clears it below.
    if (hasRecording() && !(keepLoopOnDeselect_ && !selection)) {
        const auto range = selection ? loopRange(selection->first(), selection->last()) : std::nullopt;
        if (range)
            setLoopKeepingPosition(*range);
        else
            player().setLoop(std::nullopt);
    }
    screen_.tour()->checkTourProgress();
}

// ---- mix ----

void SongTransport::toggleMute(const QString& stem) {
    std::set<std::string> muted = player().muted();
    const std::string name = stem.toStdString();
    // erase returns how many names it removed: 0 means the stem was not muted, so it is added, and
    // 1 means it has just been unmuted.
    if (!muted.erase(name)) muted.insert(name);
    player().setMuted(std::move(muted));
}

void SongTransport::toggleMutePart() { toggleMute(QString::fromStdString(screen_.partStemName())); }

// The outer optional says whether a solo has been set aside, the inner one which stem it was, if
// any. An inner empty value therefore means that nothing was soloed, and the player is not asked.
std::optional<std::string> SongTransport::soloed() const { return soloAside_ ? *soloAside_ : player().soloed(); }

void SongTransport::toggleSolo(const QString& stem) {
    const std::string name = stem.toStdString();
    // Choosing the stem that is already soloed ends the solo.
    const std::optional<std::string> next = soloed() == name ? std::nullopt : std::optional<std::string>(name);
    // While the solo is set aside, the choice is only remembered; setPreferOriginal hands it to
    // the player when the stems come back.
    if (soloAside_)
        soloAside_ = next;
    else
        player().setSoloed(next);
}

void SongTransport::mixButtonTapped() {
    // With the controls collapsed, the mix opens whatever its flag was, because a plain toggle
    // could expand the controls and hide the mix in the same tap.
    if (screen_.playerControlsCollapsed()) {
        screen_.setPlayerControlsCollapsed(false);
        setShowingMix(true);
    } else {
        setShowingMix(!showingMix_);
    }
}

void SongTransport::setPreferOriginal(bool preferOriginal) {
    // Only the signal depends on a change. The reload below runs even for the same value, so a
    // repeated call still loads the player again.
    if (preferOriginal != preferOriginal_) {
        preferOriginal_ = preferOriginal;
        emit preferOriginalChanged();
    }
    StemPlayer& p = player();
    // Position, play state and loop are read before the reload and put back after it.
    const double time = p.currentTime();
    const bool wasPlaying = p.isPlaying();
    const auto loop = p.loop();
    // Set aside only once: a second call would otherwise overwrite the remembered solo with the
    // empty one the player was just given.
    if (preferOriginal && !soloAside_) {
        soloAside_ = p.soloed();
        p.setSoloed(std::nullopt);
    }

    screen_.loadPlayer();

    // If the screen still plays only the original after the reload, the solo stays aside for a
    // later call to restore.
    if (!preferOriginal && soloAside_ && !screen_.playsOriginalOnly()) {
        p.setSoloed(*soloAside_);
        soloAside_.reset();
    }
    if (loop) setLoopKeepingPosition(*loop);
    // Must follow the loop, since setting that may move the playhead to the loop's start; this
    // puts the saved position back.
    p.seek(time);
    if (wasPlaying) p.play(false);
}

// ---- speed and pitch ----

void SongTransport::setSpeed(int percent) { player().setRate(static_cast<float>(percent) / 100.0F); }

void SongTransport::stepSpeed(int direction) {
    if (screen_.isVideoOnly()) {
        YouTubeVideoController* video = screen_.video();
        // A video can only take the rates it lists, so the step is chosen among those, and when
        // there is none in that direction the rate stays as it is.
        if (const auto rate = speedSteps::steppedVideoRate(video->rate(), video->rates(), direction))
            video->setRate(*rate);
        return;
    }
    player().setRate(speedSteps::stepped(player().rate(), direction));
}

void SongTransport::chooseSpeed(float rate) {
    player().setRate(rate);
    setShowingSpeeds(false);
}

void SongTransport::setSemitones(int semitones) { player().setSemitones(semitones); }

void SongTransport::stepSemitones(int direction) {
    setSemitones(speedSteps::steppedPitch(player().semitones(), direction));
}

// ---- the controls' sheets ----

// Qt's long press sends no click when it ends, so a long press opens only the trainer and a click
// always opens the list: the flag never swallows a click of its own.
void SongTransport::speedButtonTapped() {
    setSpeedLongPressed(false);
    setShowingSpeeds(true);
}

void SongTransport::speedButtonLongPressed() {
    setSpeedLongPressed(true);
    showSpeedTrainer();
}

void SongTransport::showSpeedTrainer() {
    setShowingTrainer(true);
    // Captured here and not in setShowingTrainer, so closing the sheet sends nothing.
    screen_.analytics().capture(AnalyticsEvent::speedTrainerOpened);
}

void SongTransport::openTuner() {
    player().pause();
    setShowingTuner(true);
    screen_.analytics().capture(AnalyticsEvent::tunerOpened);
}

// ---- what the screen tells the transport ----

void SongTransport::countingInDidChange(bool countingIn) {
    // The page counts as playing only once the count-in is over. playStateChanged applies the same
    // rule from the other event, so the page ends up right whichever of the two arrives last.
    screen_.tab()->setPlaying(player().isPlaying() && !countingIn);
}

void SongTransport::playStateChanged(bool playing) {
    screen_.tab()->setPlaying(playing && !player().isCountingIn());
}

void SongTransport::tracksDidChange() {
    pickPartTrack();
    screen_.sync()->lineUpIfNeverSynced();
    screen_.songPractice()->loadPracticeBarsIfNeeded();
    fillAlbumFromTab();
}

void SongTransport::pickPartTrack() {
    // A stored choice of tracks wins. As the pick below is stored too, it is made once and not
    // again each time the tracks change.
    if (screen_.song().visibleTracks) return;
    const SongSettings& settings = screen_.settings();
    // An unknown instrument falls back to guitar, while an unknown guitar style is passed on as
    // none.
    const Instrument instrument = instrumentFromRaw(settings.instrumentRaw().toStdString()).value_or(Instrument::guitar);
    const auto style = guitarStyleFromRaw(settings.guitarStyleRaw().toStdString());
    const auto track = pickTrack(instrument, screen_.tab()->tracks(), style);
    if (!track) return;
    screen_.updateLibrarySong([n = *track](Song& s) { s.visibleTracks = std::vector<int>{n}; });
    // The library update above only stores the choice; the page needs its own script to show the
    // track.
    screen_.tab()->run(tabScripts::showTracks({*track}));
}

// The album a tab names fills in a song that has none, unless the user has edited the album. It comes
// from a stranger's file: it is stored trimmed, and never empty.
void SongTransport::fillAlbumFromTab() {
    if (screen_.song().album || screen_.tab()->album().isEmpty()) return;
    const QString album = screen_.tab()->album().trimmed();
    if (album.isEmpty()) return;
    const auto& songs = screen_.env().library.songs();
    // Asks the library's copy, found by id, whether the user has edited the album. A song that is
    // not in the library is left unchanged.
    const auto copy = std::find_if(songs.begin(), songs.end(), [&](const Song& s) { return s.id == screen_.song().id; });
    if (copy == songs.end() || copy->hasEdited("album")) return;
    screen_.updateLibrarySong([a = album.toStdString()](Song& s) { s.album = a; });
}

void SongTransport::mixWidthChanged(double width) {
    if (width == mixWidth_) return;
    mixWidth_ = width;
    emit mixWidthMeasured();
}

// ---- state ----

void SongTransport::setScrubbing(std::optional<double> time) {
    // A time that is not finite ends the scrubbing. Stored as it is, a NaN would also never
    // compare equal and would signal on each call.
    if (time && !std::isfinite(*time)) time.reset();
    if (time == scrubbing_) return;
    scrubbing_ = time;
    emit scrubbingChanged();
}

QVariant SongTransport::scrubbingForViews() const { return scrubbing_ ? QVariant(*scrubbing_) : QVariant(); }

void SongTransport::setScrubbingFromViews(const QVariant& time) {
    bool ok = false;
    const double seconds = time.toDouble(&ok);
    // Undefined, null and values that are not numbers all mean that nobody is scrubbing; null is
    // tested on its own so that it cannot pass for a time of 0.
    setScrubbing(time.isValid() && !time.isNull() && ok ? std::optional<double>(seconds) : std::nullopt);
}

void SongTransport::setShowingMix(bool showing) {
    if (showing == showingMix_) return;
    showingMix_ = showing;
    emit showingMixChanged();
}

void SongTransport::setShowingSpeeds(bool showing) {
    if (showing == showingSpeeds_) return;
    showingSpeeds_ = showing;
    emit showingSpeedsChanged();
}

void SongTransport::setSpeedLongPressed(bool pressed) {
    if (pressed == speedLongPressed_) return;
    speedLongPressed_ = pressed;
    emit speedLongPressedChanged();
}

void SongTransport::setShowingTrainer(bool showing) {
    // Comes before the early return, so the long-press flag is cleared even when the trainer was
    // already closed.
    if (!showing) setSpeedLongPressed(false);
    if (showing == showingTrainer_) return;
    showingTrainer_ = showing;
    emit showingTrainerChanged();
}

void SongTransport::setShowingTuner(bool showing) {
    if (showing == showingTuner_) return;
    showingTuner_ = showing;
    if (showing) {
        // A fresh sheet and engine for each opening. release gives up ownership here and hands the
        // bare pointer to the sheet.
        auto* sheet = new TunerSheet(screen_.env().makeTunerEngine().release(), this);
        sheet->setStrings(screen_.tunerTuning().notes);
        // The stem player sounds the reference notes that the sheet asks for.
        connect(sheet, &TunerSheet::referenceRequested, this, &SongTransport::audition);
        tunerSheet_ = sheet;
    } else if (tunerSheet_) {
        // The view may still hold the sheet while its window closes.
        tunerSheet_->disappear();
        tunerSheet_->deleteLater();
        // Cleared at once, although the sheet lives on until the event loop deletes it, so a track
        // change in between leaves the closing sheet alone.
        tunerSheet_ = nullptr;
    }
    // Signalled last, so listeners find the new sheet in place, or none after closing.
    emit showingTunerChanged();
}

// ---- the controls ----

ControlLook SongTransport::speedLook() const {
    return transportLabels::speed(player().rate(), screen_.settings().trainerOn());
}

ControlLook SongTransport::pitchLook() const {
    return transportLabels::pitch(player().semitones(), screen_.standardTuningShift());
}

ControlLook SongTransport::loopLook() const {
    return transportLabels::loop(player().loop().has_value(), screen_.tab()->selection());
}

ControlLook SongTransport::clicksLook() const { return transportLabels::clicks(metronome(), countIn()); }

QVariantList SongTransport::speedRows() const {
    QVariantList rows;
    const auto& choices = SongScreen::speedChoices();
    // Compared exactly with the choices below, so a rate that lies between two of them leaves no
    // row checked.
    const float current = player().rate();
    // Walked backwards, so the last choice becomes the top row.
    for (auto rate = choices.rbegin(); rate != choices.rend(); ++rate)
        rows.append(QVariantMap{{QStringLiteral("rate"), *rate},
                                {QStringLiteral("text"), transportLabels::percentText(transportLabels::percent(*rate))},
                                {QStringLiteral("checked"), *rate == current}});
    return rows;
}

QVariantList SongTransport::pitchEntries() const {
    QVariantList entries;
    const auto shift = screen_.standardTuningShift();
    const int current = player().semitones();
    // Counts down with both limits included, so the highest pitch is at the top of the list.
    for (int n = speedSteps::kHighestPitch; n >= speedSteps::kLowestPitch; --n)
        entries.append(QVariantMap{{QStringLiteral("semitones"), n},
                                   {QStringLiteral("text"), transportLabels::pitchEntryText(n, shift)},
                                   {QStringLiteral("checked"), n == current}});
    return entries;
}

QString SongTransport::standardTuningFooter() const {
    return transportLabels::standardTuningFooter(screen_.standardTuningShift());
}

QString SongTransport::tunerSubtitle() const { return screen_.tunerTuning().name; }

bool SongTransport::metronome() const { return screen_.settings().metronome(); }

void SongTransport::setMetronome(bool on) { screen_.settings().setMetronome(on); }

bool SongTransport::countIn() const { return screen_.settings().countIn(); }

void SongTransport::setCountIn(bool on) { screen_.settings().setCountIn(on); }

bool SongTransport::footPedalShown() const { return screen_.commands()->keyboardConnected(); }

QVariantMap SongTransport::texts() {
    // The keys are looked up by name, so renaming one here means changing its readers too. The
    // tuner's shortcut is taken from SongMenu so that it matches the menu.
    return {
        {QStringLiteral("speedHelp"), QStringLiteral("Speed  [  ]")},
        {QStringLiteral("speedHint"), macWording(QStringLiteral("Touch and hold for the speed trainer."))},
        {QStringLiteral("speedTrainer"), QStringLiteral("Speed trainer…")},
        {QStringLiteral("checkmarkSymbol"), QStringLiteral("checkmark")},
        {QStringLiteral("pitchHelp"), QStringLiteral("Pitch  {  }")},
        {QStringLiteral("pitchTitle"), QStringLiteral("Pitch")},
        {QStringLiteral("tunerTitle"), QStringLiteral("Tuner")},
        {QStringLiteral("tunerKey"), SongMenu::shortcutOf(QStringLiteral("tuner"))},
        {QStringLiteral("tunerSymbol"), QStringLiteral("waveform.badge.mic")},
        {QStringLiteral("loopHelp"), QStringLiteral("Loop this bar  L")},
        {QStringLiteral("xmarkSymbol"), QStringLiteral("xmark")},
        {QStringLiteral("clicksHelp"), QStringLiteral("Count in  C,  clicks  K")},
        {QStringLiteral("metronomeTitle"), QStringLiteral("Metronome")},
        {QStringLiteral("metronomeSubtitle"), QStringLiteral("Clicks on every beat as the song plays")},
        {QStringLiteral("metronomeSymbol"), QStringLiteral("metronome.fill")},
        {QStringLiteral("countInTitle"), QStringLiteral("Count in")},
        {QStringLiteral("countInSubtitle"), QStringLiteral("A bar of clicks before playing and each loop")},
        {QStringLiteral("countInSymbol"), QStringLiteral("metronome")},
        {QStringLiteral("footPedalTitle"), QStringLiteral("Foot pedal or keyboard")},
        {QStringLiteral("footPedalText"),
         QStringLiteral("Right: play and pause. Left: back a bar, or to the top of the loop. T: mark as tricky.")},
    };
}

}  // namespace harmolade
