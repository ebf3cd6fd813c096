/*
 * Runs the guided tour from the tutorial step setting: the current step is worked out from that
 * setting, the library and the open song whenever it is asked for. A met goal, a skip or a finish
 * writes a new number to the setting. The screen then calls tutorialStepChanged(), which takes a
 * fresh baseline and emits coachChanged(), and the views read text, target and action again. That
 * call must come once on opening, before checkTourProgress(), because the slow-down and tricky
 * goals are measured against the baseline.
 */
#include "app/song/tour/SongTour.h"

#include <algorithm>

#include "app/account/Analytics.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/CoachTargets.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/transport/SongTransport.h"
#include "shared/MacWording.h"

namespace harmolade {

// The screen is the QObject parent, so the tour is deleted with it. The screen's coach targets,
// practice and layout must exist by now, because their signals are connected here.
SongTour::SongTour(SongScreen& screen) : QObject(&screen), screen_(screen) {
    // The step depends on the library holding the tutorial song as much as on the setting.
    connect(&screen_.env().library, &SongLibrary::songsChanged, this, [this] {
        // Until the first call of tutorialStepChanged() a library change is ignored, so it cannot
        // take the baseline ahead of the opening song.
        if (seenStep_) tutorialStepChanged();
    });
    connect(screen_.coachTargets(), &CoachTargets::framesChanged, this, &SongTour::coachChanged);
    // The coach text is built from the part's phrase and the selection, so a change in either must
    // make the views read it again even when the step stays the same.
    connect(screen_.songPractice(), &SongPractice::partPhraseChanged, this, &SongTour::coachChanged);
    connect(screen_.songPractice(), &SongPractice::selectionStateChanged, this, &SongTour::coachChanged);
    connect(screen_.layout(), &SongLayout::fullScreenChanged, this, &SongTour::coachChanged);
}

// ---- seams ----

void SongTour::tutorialStepChanged() {
    const auto step = currentTourStep();
    // The outer optional tells "never called" from "last saw no step", so the first call goes
    // through even when no step runs. A repeated call for the same step stops here; it would
    // otherwise replace the baseline in the middle of a step.
    if (seenStep_ && *seenStep_ == step) return;
    seenStep_ = step;
    // Stored before the signal, so listeners already see the new step's baseline.
    baseline_ = {screen_.player()->rate(), openTrickyCount()};
    emit coachChanged();
}

void SongTour::checkTourProgress() {
    const auto step = currentTourStep();
    if (!step) return;
    const StemPlayer& player = *screen_.player();
    bool done = false;
    switch (*step) {
    case Tutorial::Step::play: done = player.isPlaying(); break;
    case Tutorial::Step::muteGuitar: done = player.muted().contains(screen_.partStemName()); break;
    case Tutorial::Step::select: done = screen_.tab()->selection().has_value(); break;
    // The rate must be below normal speed and below where the step began: from 0.8 only a rate
    // under 0.8 counts, from 1.2 it takes one under 1.0.
    case Tutorial::Step::slowDown: done = player.rate() < std::min(1.0F, baseline_.rate); break;
    // A change in either direction counts: starting from 2 open sections, both 3 and 1 complete
    // the step.
    case Tutorial::Step::tricky: done = openTrickyCount() != baseline_.tricky; break;
    // These steps have no value to measure here; tracks is completed by navigatorShownChanged()
    // instead.
    case Tutorial::Step::tracks:
    case Tutorial::Step::sync: break;
    }
    if (done) completeTutorialStep(*step);
}

void SongTour::navigatorShownChanged(bool shown) {
    // Only closing counts, so the user has had the sheet open first. With no step running the
    // comparison is false.
    if (!shown && currentTourStep() == Tutorial::Step::tracks) completeTutorialStep(Tutorial::Step::tracks);
}

// ---- the tour ----

std::optional<Tutorial::Step> SongTour::currentTourStep() const {
    const auto tutorial = Tutorial::song(screen_.env().library);
    // Compared by id, so the setting has no effect while another song is open.
    if (!tutorial || tutorial->id != screen_.song().id) return std::nullopt;
    return Tutorial::step(screen_.settings().tutorialStep());
}

void SongTour::completeTutorialStep(Tutorial::Step step) {
    // A call for a step that is not the current one is dropped, so it neither sends the event nor
    // moves the setting.
    if (currentTourStep() != step) return;
    screen_.analytics().capture(AnalyticsEvent::tutorialStepDone, {{"step", std::string(Tutorial::name(step))}});
    setStepSetting(Tutorial::rawValue(step) + 1);
}

QString SongTour::coachText(Tutorial::Step step) const {
    QString text;
    switch (step) {
    case Tutorial::Step::play:
        text = QStringLiteral("Press play. The tab follows the band, and the cursor shows where they are.");
        break;
    case Tutorial::Step::muteGuitar:
        text = QStringLiteral("This takes ") + screen_.songPractice()->partPhrase() +
               QStringLiteral(" out of the mix. Tap it, and that part is yours to play.");
        break;
    case Tutorial::Step::select:
        text = QStringLiteral("Double-tap a bar, then drag to take in a few more. Those bars loop until you tap \u2715.");
        break;
    case Tutorial::Step::slowDown:
        text = QStringLiteral(
            "Too fast? Pick a slower speed here. Touch and hold it for the speed trainer, which speeds up as you loop.");
        break;
    case Tutorial::Step::tricky:
        // The advice depends on the selection: inside an open tricky section the next move is to
        // clear it, elsewhere it is to mark one.
        text = screen_.songPractice()->selectionIsInOpenTrickySection()
                   ? QStringLiteral("These bars are already marked tricky. Once you can play them, tap Got it. Tricky "
                                    "bars are kept under the target at the top.")
                   : QStringLiteral("Mark bars that need work. They're kept under the target at the top, with how "
                                    "much of the song you've learned.");
        break;
    case Tutorial::Step::tracks:
        text = QStringLiteral("Jump to a section of the song here, or switch the part the tab shows.");
        break;
    case Tutorial::Step::sync:
        text = QStringLiteral("On your own songs, if the tab drifts from the band, line it up from this menu: tap the "
                              "note you hear, or use the waveform.");
        break;
    }
    return macWording(text);
}

// An empty function means the step has no "Show me"; hasShowMe() and showMe() both test for that.
// The returned lambdas hold this tour, so they must not be kept longer than it lives.
std::function<void()> SongTour::coachAction(Tutorial::Step step) const {
    switch (step) {
    case Tutorial::Step::select: return [this] { coachLoopNextBars(); };
    case Tutorial::Step::slowDown: return [this] { coachShowSpeeds(); };
    case Tutorial::Step::tracks: return [this] { coachShowSections(); };
    case Tutorial::Step::sync: return [this] { screen_.sync()->lineUpOnWaveform(); };
    case Tutorial::Step::play:
    case Tutorial::Step::muteGuitar:
    case Tutorial::Step::tricky: return {};
    }
    return {};
}

void SongTour::coachLoopNextBars() const {
    const double t = screen_.player()->currentTime();
    const auto bars = screen_.transport()->bars(t, t + kShowMeSpan);
    if (bars) screen_.transport()->loopBars(bars->lower, bars->upper);
}

void SongTour::coachShowSpeeds() const { screen_.transport()->setShowingSpeeds(true); }

void SongTour::coachShowSections() const { screen_.layout()->setShowingNavigator(true); }

void SongTour::skipTutorial(Tutorial::Step at) {
    screen_.analytics().capture(AnalyticsEvent::tutorialEnded,
                                {{"completed", false}, {"at_step", std::string(Tutorial::name(at))}});
    setStepSetting(Tutorial::tourEnded);
}

// Unlike skip(), this does not check that a step is running, so the event is sent and the note
// shown on every call.
void SongTour::finishTutorial() {
    screen_.analytics().capture(AnalyticsEvent::tutorialEnded, {{"completed", true}});
    setStepSetting(Tutorial::tourEnded);
    screen_.showNote(QStringLiteral("You're set. Add your own song with + in the library."));
}

// ---- for the coach overlay ----

bool SongTour::showsCoachMark() const { return currentTourStep() && !screen_.layout()->fullScreen(); }

void SongTour::showMe() {
    const auto step = currentTourStep();
    if (!step) return;
    if (const auto action = coachAction(*step)) action();
}

void SongTour::skip() {
    if (const auto step = currentTourStep()) skipTutorial(*step);
}

int SongTour::stepForViews() const {
    const auto step = currentTourStep();
    return step ? Tutorial::rawValue(*step) : -1;
}

QString SongTour::coachTextForViews() const {
    const auto step = currentTourStep();
    return step ? coachText(*step) : QString();
}

bool SongTour::hasShowMe() const {
    const auto step = currentTourStep();
    return step && coachAction(*step);
}

// An invalid QVariant stands for both no step and a step whose target has no known frame.
QVariant SongTour::targetForViews() const {
    const auto step = currentTourStep();
    if (!step) return {};
    const auto frame = screen_.coachTargets()->frame(*step);
    return frame ? QVariant(*frame) : QVariant();
}

int SongTour::openTrickyCount() const { return static_cast<int>(screen_.song().openTrickySections().size()); }

void SongTour::setStepSetting(int raw) { screen_.settings().setTutorialStep(raw); }

}  // namespace harmolade
