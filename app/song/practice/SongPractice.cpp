/*
 * Runs the practice side of a song screen: loops with a rising speed or alternating mute, saving
 * what was played, tricky bars, metronome clicks and the spans the views draw. A loaded tab
 * delivers its bars, then beats, then sections, each step starting the next, and the tracker on
 * the screen holds the first two. Changes to the song are written through updateLibrarySong.
 * Whatever changes bars, sections or the time map ends in refreshSpans, which derives both span
 * lists again and then feeds the navigator. The loop methods share loopPass_, the number of
 * restarts since the loop was set, and guitarMutedBeforeLoop_, the mute state to put back
 * afterwards.
 */
#include "app/song/practice/SongPractice.h"

#include <algorithm>
#include <cmath>

#include <QFuture>
#include <QPointer>
#include <QStringBuilder>
#include <QVariantMap>

#include "app/account/Analytics.h"
#include "app/notation/BarSelection.h"
#include "app/notation/TabController.h"
#include "app/playback/SpeedTrainer.h"
#include "app/practice/Instrument.h"
#include "app/practice/PracticeTracker.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/sync/SongSync.h"
#include "app/song/transport/SongTransport.h"

namespace harmolade {

namespace {

// Finds the stored song by id, or gives null when the library doesn't hold it. Callers use the
// pointer before they change the library and don't keep it.
const Song* librarySong(const SongScreen& screen) {
    const auto& songs = screen.env().library.songs();
    const auto found = std::find_if(songs.begin(), songs.end(), [&](const Song& s) { return s.id == screen.song().id; });
    return found == songs.end() ? nullptr : &*found;
}

}  // namespace

SongPractice::SongPractice(SongScreen& screen)
    : QObject(&screen), screen_(screen), navigator_(new SongNavigatorSheet(this)) {
    // The screen must already have its tab and settings here: the constructor connects to both,
    // and refreshNavigator at its end reads the tab and the song.
    TabController* tab = screen_.tab();
    connect(tab, &TabController::selectionChanged, this, &SongPractice::selectionStateChanged);
    connect(&screen_, &SongScreen::trickySectionsChanged, this, &SongPractice::selectionStateChanged);
    connect(tab, &TabController::timeMapChanged, this, &SongPractice::refreshSpans);
    connect(tab, &TabController::barCountChanged, this, &SongPractice::refreshNavigator);
    connect(tab, &TabController::tracksChanged, this, &SongPractice::refreshNavigator);
    connect(&screen_, &SongScreen::trackChanged, this, &SongPractice::refreshNavigator);
    connect(&screen_, &SongScreen::songChanged, this, &SongPractice::refreshNavigator);
    connect(&screen_.settings(), &SongSettings::instrumentRawChanged, this, &SongPractice::partPhraseChanged);
    connect(&screen_, &SongScreen::songChanged, this, &SongPractice::askingGotItChanged);

    // The transport is looked up when a row is tapped, not when the callback is set.
    navigator_->onGo = [this](double tabTime) { screen_.transport()->seekToTabTime(tabTime); };
    navigator_->onLoop = [this](BarRange bars) { screen_.transport()->loopBars(bars.lower, bars.upper); };
    navigator_->onPickTrack = [this](int id) { screen_.setShownTrack(id); };
    refreshNavigator();
}

// ---- playback and loops ----

void SongPractice::playingDidChange(bool playing) {
    PracticeTracker& tracker = screen_.practice();
    const double t = screen_.player()->currentTime();
    if (playing) {
        const double tabTime = screen_.tabTime(t);
        // A run is clean when it starts near the beginning of the recording or before the first
        // bar has ended. With a first bar ending at 2.0, starting at tab time 1.5 is clean and 2.5
        // is not, unless the recording itself is still before kCleanStart. Without bars only the
        // first test counts.
        tracker.runIsClean = t < kCleanStart || (!tracker.bars.empty() && tracker.bars.front().end > tabTime);
        tracker.lastAudio = t;
        return;
    }
    // Stopping ends the clean run, even if playback goes on from the same place; the start test
    // above decides afresh.
    tracker.runIsClean = false;
    tracker.lastAudio = t;
    savePractice();
}

void SongPractice::loopDidChange(const Loop& from, const Loop& to) {
    prepareLoopPractice(from, to);
    std::optional<PracticeTracker::TabSpan> span;
    // The loop is in recording seconds and the tracker works in tab time, so both ends are
    // converted. No loop is passed on as an empty span.
    if (to) span = PracticeTracker::TabSpan{screen_.tabTime(to->lower), screen_.tabTime(to->upper)};
    screen_.practice().loopChanged(span);
    // Saved after the tracker has heard of the change, so that whatever it has counted by then is
    // part of this batch.
    savePractice();
}

void SongPractice::prepareLoopPractice(const Loop& from, const Loop& to) {
    loopPass_ = 0;
    const SongSettings& settings = screen_.settings();
    // Only a loop that starts from none sets the starting speed. Moving or resizing a running loop
    // keeps the speed the trainer has reached.
    if (settings.trainerOn() && to && !from) screen_.player()->setRate(static_cast<float>(settings.trainerStart()));
    if (to) {
        if (!settings.listenThenPlay()) return;
        // Remembered only once. When a loop is moved during a muted pass, the mute comes from this
        // mode and must not replace the user's own setting.
        if (!guitarMutedBeforeLoop_) guitarMutedBeforeLoop_ = partIsMuted();
        setPartMuted(false);
        return;
    }
    // The loop is gone. Without a remembered state the mode never touched the mute, so there is
    // nothing to put back.
    if (!guitarMutedBeforeLoop_) return;
    setPartMuted(*guitarMutedBeforeLoop_);
    guitarMutedBeforeLoop_.reset();
}

void SongPractice::loopRestarted() { loopDidRestart(); }

// Works out what a coming pass needs without changing anything, by the same rules as
// loopDidRestart. An ahead of 1 means the next restart, since that method counts up before it
// decides: from loopPass_ 2 it is pass 3, which is odd and so muted.
StemPlayer::PassChange SongPractice::passChange(int ahead, float rate) const {
    StemPlayer::PassChange change;
    const int pass = loopPass_ + ahead;
    const SongSettings& settings = screen_.settings();
    if (settings.trainerOn()) {
        const SpeedTrainer plan{settings.trainerStart(), settings.trainerEnd(), settings.trainerStep(),
                                settings.trainerEvery()};
        if (const auto step = plan.nextStep(pass, rate)) change.rate = static_cast<float>(step->rate);
    }
    if (settings.listenThenPlay()) {
        // Starts from the stems muted now and changes only the practised part, so other muted
        // stems stay muted.
        std::set<std::string> muted = screen_.player()->muted();
        if (pass % 2 != 0)
            muted.insert(screen_.partStemName());
        else
            muted.erase(screen_.partStemName());
        change.muted = std::move(muted);
    }
    return change;
}

void SongPractice::loopDidRestart() {
    // Counted first, because the trainer's plan and the mute below both go by the number of the
    // pass that is starting.
    ++loopPass_;
    const SongSettings& settings = screen_.settings();
    if (settings.trainerOn()) {
        const SpeedTrainer plan{settings.trainerStart(), settings.trainerEnd(), settings.trainerStep(),
                                settings.trainerEvery()};
        if (const auto step = plan.nextStep(loopPass_, screen_.player()->rate())) {
            screen_.player()->setRate(static_cast<float>(step->rate));
            screen_.showNote(QString::fromStdString(step->note));
        }
    }
    if (settings.listenThenPlay()) {
        // Normally filled when the loop was set; this covers a mode that came on without that,
        // before the first change to the mute.
        if (!guitarMutedBeforeLoop_) guitarMutedBeforeLoop_ = partIsMuted();
        // Pass 0 is heard, 1 is muted, 2 is heard, and so on.
        setPartMuted(loopPass_ % 2 != 0);
    }
}

void SongPractice::trainerSwitched(bool on) {
    // Without a loop there is nothing to do yet: prepareLoopPractice sets the starting speed when
    // one begins. Switching the trainer off leaves the speed where it is.
    if (!on || !screen_.player()->loop()) return;
    screen_.player()->setRate(static_cast<float>(screen_.settings().trainerStart()));
    loopPass_ = 0;
}

void SongPractice::toggleListenThenPlay() {
    SongSettings& settings = screen_.settings();
    const bool on = !settings.listenThenPlay();
    settings.setListenThenPlay(on);
    if (on) {
        if (screen_.player()->loop()) {
            // Switching on inside a running loop does what prepareLoopPractice does for a new one:
            // remember the mute, let the part be heard and count from pass 0.
            if (!guitarMutedBeforeLoop_) guitarMutedBeforeLoop_ = partIsMuted();
            setPartMuted(false);
            loopPass_ = 0;
        }
        screen_.showNote(QStringLiteral("Listen, then play: every other loop has ") % partPhrase() %
                         QStringLiteral(" in."));
        // Comes last, because passChange reads the setting and loopPass_, and both must have their
        // new values before restarts are planned again.
        screen_.player()->replanLoopRestarts();
        return;
    }
    // Empty when the mode was on but no loop ran, and then the mute is left alone.
    if (guitarMutedBeforeLoop_) {
        setPartMuted(*guitarMutedBeforeLoop_);
        guitarMutedBeforeLoop_.reset();
    }
    screen_.showNote(QStringLiteral("Listen, then play is off."));
    screen_.player()->replanLoopRestarts();
}

bool SongPractice::partIsMuted() const { return screen_.player()->muted().count(screen_.partStemName()) > 0; }

void SongPractice::setPartMuted(bool muted) {
    // Edits a copy of the whole set, since the player takes the full set and the other stems must
    // keep their state.
    std::set<std::string> set = screen_.player()->muted();
    if (muted)
        set.insert(screen_.partStemName());
    else
        set.erase(screen_.partStemName());
    screen_.player()->setMuted(std::move(set));  // applies the volumes
}

QString SongPractice::partPhrase() const {
    // A raw value that names no known instrument is treated as guitar.
    switch (instrumentFromRaw(screen_.settings().instrumentRaw().toStdString()).value_or(Instrument::guitar)) {
        case Instrument::bass: return QStringLiteral("the bass");
        case Instrument::drums: return QStringLiteral("the drums");
        case Instrument::keys: return QStringLiteral("the keys");
        case Instrument::vocals: return QStringLiteral("the vocals");
        case Instrument::guitar: break;
    }
    return QStringLiteral("the guitar");
}

// ---- saving what was practised ----

void SongPractice::savePractice() {
    PracticeTracker& tracker = screen_.practice();
    if (tracker.newlyPlayed.empty() && tracker.sectionLoops.empty()) return;
    // A song outside the library has nowhere to keep the batch, so it is dropped rather than left
    // to grow.
    if (!librarySong(screen_)) {
        tracker.newlyPlayed.clear();
        tracker.sectionLoops.clear();
        return;
    }
    std::map<Uuid, Song::SectionPractice> loops;
    for (const auto& [id, counted] : tracker.sectionLoops) loops[id] = Song::SectionPractice{counted.count, counted.best};
    const std::set<std::int64_t> bars(tracker.newlyPlayed.begin(), tracker.newlyPlayed.end());
    // The batch leaves the tracker only once it is stored; a failed save keeps it for the next one.
    if (!screen_.updateLibrarySong([&](Song& s) { s.recordPractice(bars, loops); })) return;
    tracker.newlyPlayed.clear();
    tracker.sectionLoops.clear();
}

void SongPractice::playedThrough() {
    const Song* stored = librarySong(screen_);
    // Asks at most once per stored song: not when it is already learned, and not when the question
    // was put before. The time of asking is stored before the question shows, so leaving it
    // unanswered doesn't bring it back.
    if (!stored || stored->learnedAt || stored->gotItAskedAt) return;
    const Date now = screen_.scheduler().now();
    screen_.updateLibrarySong([now](Song& s) { s.gotItAskedAt = now; });
    setAskingGotIt(true);
}

void SongPractice::setAskingGotIt(bool asking) {
    if (asking == askingGotIt_) return;
    askingGotIt_ = asking;
    emit askingGotItChanged();
}

QString SongPractice::gotItMessage() const {
    return QStringLiteral("You played all of ") % screen_.title() % QStringLiteral(" at full speed without stopping.");
}

void SongPractice::markLearned() {
    setAskingGotIt(false);
    screen_.analytics().capture(AnalyticsEvent::songLearned);
    const Date now = screen_.scheduler().now();
    screen_.updateLibrarySong([now](Song& s) { s.markLearned(now); });
    screen_.showNote(QStringLiteral("Nice. ") % screen_.title() % QStringLiteral(" is learned."));
}

// ---- tricky bars ----

bool SongPractice::isWellFormed(const TrickySection& section) {
    // Bars count from 0 and both ends are included, so 4 to 4 is one bar and passes, while 5 to 4
    // doesn't.
    return section.firstBar >= 0 && section.lastBar >= section.firstBar;
}

void SongPractice::refreshTrickyBars() {
    std::vector<TrickySection> open = screen_.song().openTrickySections();
    std::vector<BarSelection> ranges;
    ranges.reserve(open.size());
    for (const TrickySection& s : open)
        if (isWellFormed(s)) ranges.emplace_back(clampedBar(s.firstBar), clampedBar(s.lastBar));
    // The move empties open, so the ranges have to be built before it. The tracker gets all open
    // sections, the tab only the well-formed ones.
    screen_.practice().openSections = std::move(open);
    screen_.tab()->setTricky(ranges);
    refreshSpans();
}

void SongPractice::suggestTricky(BarRange bars) { setTrickySuggestion(bars); }

void SongPractice::setTrickySuggestion(std::optional<BarRange> bars) {
    if (bars == trickySuggestion_) return;
    trickySuggestion_ = bars;
    emit trickySuggestionChanged();
}

void SongPractice::acceptTrickySuggestion() {
    if (!trickySuggestion_) return;
    // Copied first, because clearing the suggestion on the next line empties the optional.
    const BarRange bars = *trickySuggestion_;
    setTrickySuggestion(std::nullopt);
    markTricky(bars.lower, bars.upper);
}

void SongPractice::dismissTrickySuggestion() { setTrickySuggestion(std::nullopt); }

void SongPractice::markTricky(int firstBar, int lastBar) {
    if (firstBar < 0 || lastBar < firstBar) return;
    std::optional<std::string> name;
    // Goes backwards to the nearest section that starts at or before the first bar. With sections
    // on 0, 8 and 16, bar 10 passes over 16 and takes the name of the one on 8. A bar before all
    // sections leaves the name unset.
    for (auto it = tabSections_.rbegin(); it != tabSections_.rend(); ++it)
        if (it->bar <= firstBar) {
            name = it->name.toStdString();
            break;
        }
    const Date now = screen_.scheduler().now();
    screen_.updateLibrarySong([&](Song& s) { s.markTricky(firstBar, lastBar, name, now); });
    // The count includes both ends, so bars 4 to 7 make 4, and it is widened before subtracting to
    // stay clear of int overflow.
    screen_.analytics().capture(AnalyticsEvent::trickyMarked,
                                {{"bars", std::int64_t{lastBar} - std::int64_t{firstBar} + 1}});
    screen_.showNote(QStringLiteral("Marked as tricky. Find it under Practice."));
}

void SongPractice::markSelectionTricky() {
    if (const auto& selection = screen_.tab()->selection()) markTricky(selection->first(), selection->last());
}

std::optional<TrickySection> SongPractice::sectionHoldingSelection() const {
    // The whole selection must lie inside one open section: for bars 4 to 9, a selection of 5 to 7
    // fits and 8 to 10 doesn't. The first match is returned as a copy, so it stays valid when
    // resolving it changes the song's list.
    const auto& selection = screen_.tab()->selection();
    if (!selection || !screen_.song().trickySections) return std::nullopt;
    for (const TrickySection& s : *screen_.song().trickySections) {
        if (!s.isOpen() || !isWellFormed(s)) continue;
        if (s.firstBar <= selection->first() && selection->first() <= s.lastBar && s.firstBar <= selection->last() &&
            selection->last() <= s.lastBar)
            return s;
    }
    return std::nullopt;
}

bool SongPractice::selectionIsInOpenTrickySection() const { return sectionHoldingSelection().has_value(); }

void SongPractice::gotItForSelection() {
    if (const auto section = sectionHoldingSelection()) gotIt(*section);
}

void SongPractice::gotIt(const TrickySection& section) {
    resolveTricky(section.id);
    screen_.transport()->deselectKeepingLoop();
}

void SongPractice::resolveTricky(const Uuid& id) {
    const Date now = screen_.scheduler().now();
    screen_.updateLibrarySong([&](Song& s) { s.resolveTrickySection(id, now); });
}

void SongPractice::resolveTricky(const QString& id) {
    // Ids reach this overload as text; one that doesn't parse does nothing.
    if (const auto uuid = Uuid::parse(id.toStdString())) resolveTricky(*uuid);
}

// Returns a copy, so the id that deleteTrickySection compares against outlives the erased entry.
std::optional<TrickySection> SongPractice::sectionWithId(const QString& id) const {
    const auto uuid = Uuid::parse(id.toStdString());
    if (!uuid || !screen_.song().trickySections) return std::nullopt;
    for (const TrickySection& s : *screen_.song().trickySections)
        if (s.id == *uuid) return s;
    return std::nullopt;
}

void SongPractice::loopTrickySection(const TrickySection& section) {
    if (!isWellFormed(section)) return;
    screen_.transport()->loopBars(clampedBar(section.firstBar), clampedBar(section.lastBar));
}

void SongPractice::loopTrickySection(const QString& id) {
    if (const auto section = sectionWithId(id)) loopTrickySection(*section);
}

void SongPractice::deleteTrickySection(const TrickySection& section) {
    screen_.updateLibrarySong([&id = section.id](Song& s) {
        if (!s.trickySections) return;
        std::erase_if(*s.trickySections, [&id](const TrickySection& t) { return t.id == id; });
    });
}

void SongPractice::deleteTrickySection(const QString& id) {
    if (const auto section = sectionWithId(id)) deleteTrickySection(*section);
}

void SongPractice::stopLoopingBars() { screen_.transport()->clearLoop(); }

// ---- the metronome ----

std::vector<StemPlayer::MetronomeBeat> SongPractice::metronomeClicks(const std::vector<double>& beats,
                                                                     const std::vector<PlayedBar>& bars,
                                                                     const TabTimeMap& map) {
    std::vector<StemPlayer::MetronomeBeat> clicks;
    clicks.reserve(beats.size());
    // Moves only forward, so beats and bar starts are walked together once; both must be in rising
    // order.
    std::size_t next = 0;  // the first bar start not yet passed over
    for (const double beat : beats) {
        while (next < bars.size() && bars[next].start < beat - kOnBarStart) ++next;
        // For bars starting at 0 and 2 and a beat every half second, the beats at 0 and 2 are
        // accented, given a tolerance below half a second. A matched start isn't stepped over here
        // but by the loop at the next beat.
        const bool accent = next < bars.size() && std::abs(bars[next].start - beat) < kOnBarStart;
        const double time = map.audioTime(beat);
        // These beats fall before the recording begins, so they can't be played. The bar position
        // has already moved on, which keeps later accents right.
        if (time < 0) continue;
        clicks.push_back({time, accent});
    }
    return clicks;
}

void SongPractice::updateMetronomeClicks() {
    const PracticeTracker& tracker = screen_.practice();
    if (!screen_.settings().metronome() || tracker.beats.empty()) {
        // An empty list silences the metronome, both when it is off and when no beats are known
        // yet.
        screen_.player()->setMetronomeBeats({});
        return;
    }
    // The clicks are stored in recording seconds under the present map, so a changed map reaches
    // them only through another call.
    screen_.player()->setMetronomeBeats(metronomeClicks(tracker.beats, tracker.bars, screen_.tab()->timeMap()));
}

// ---- the tab's bars ----

void SongPractice::loadPracticeBarsIfNeeded() {
    // No tracks means the tab isn't ready to be asked; existing bars mean the preparation is
    // already done.
    if (screen_.practice().bars.empty() && !screen_.tab()->tracks().empty()) preparePracticeFromTab();
}

void SongPractice::preparePracticeFromTab() {
    // The answers arrive later, when the screen may be gone, so each step checks this guarded
    // pointer before it touches screen_.
    const QPointer<SongScreen> screen = screen_.guard();
    screen_.tab()->barTimes().then(this, [this, screen](const std::vector<PlayedBar>& bars) {
        if (!screen || bars.empty()) return;
        PracticeTracker& tracker = screen_.practice();
        if (!tracker.bars.empty()) return;  // another preparation got here first
        tracker.bars = bars;
        tracker.played = screen_.song().playedTabBars();
        tracker.lastAudio.reset();
        tracker.current.reset();
        // Draws the tricky spans as soon as the bars are there; sections follow further down.
        practiceBarsChanged();

        screen_.tab()->beatTimes().then(this, [this, screen](const std::vector<double>& beats) {
            if (!screen) return;
            screen_.practice().beats = beats;
            // Needs both the bars for the accents and the beats, and this is the first point where
            // both are in the tracker.
            updateMetronomeClicks();
            const Song& song = screen_.song();
            // An unset automatic flag counts as false, so one point with the flag true is enough
            // to skip the call. A song without points skips it too.
            const auto& points = song.syncPoints;
            if (song.stemsReady && points && !points->empty() &&
                std::none_of(points->begin(), points->end(), [](const SyncPoint& p) { return p.automatic.value_or(false); }))
                screen_.sync()->fillSyncPoints(false);

            screen_.tab()->sections().then(this, [this, screen](const std::vector<TabSection>& sections) {
                if (!screen) return;
                setTabSections(sections);
                // Written only when the tab reports a count that differs from the stored one, so
                // opening an unchanged song causes no library update.
                const int count = screen_.tab()->barCount();
                if (count > 0 && screen_.song().barCount != count)
                    screen_.updateLibrarySong([count](Song& s) { s.barCount = count; });
                refreshTrickyBars();
            });
        });
    });
}

void SongPractice::setTabSections(std::vector<TabSection> sections) {
    tabSections_ = std::move(sections);
    refreshSpans();
}

void SongPractice::resetForNewTab() {
    PracticeTracker& tracker = screen_.practice();
    // Cleared before the spans are derived again, so the old tab's sections leave the navigator as
    // well. With the bars gone, loadPracticeBarsIfNeeded can prepare the new tab.
    tabSections_.clear();
    tracker.bars.clear();
    tracker.played.clear();
    tracker.lastAudio.reset();
    tracker.current.reset();
    practiceBarsChanged();
}

// ---- derived spans ----

void SongPractice::practiceBarsChanged() { refreshSpans(); }

std::vector<SongPractice::TimeSpan> SongPractice::trickyTimeSpans(const std::vector<TrickySection>& open,
                                                                  const std::vector<PlayedBar>& bars,
                                                                  const TabTimeMap& map) {
    std::vector<TimeSpan> spans;
    if (open.empty() || bars.empty()) return spans;
    // The open ranges merged and ordered, so each bar is one binary search whatever the ranges hold.
    std::vector<BarRange> ranges;
    for (const TrickySection& s : open)
        if (isWellFormed(s)) ranges.push_back(BarRange{clampedBar(s.firstBar), clampedBar(s.lastBar)});
    // The merge looks only at the last merged range, which works only in rising order. Ranges 4 to
    // 8, 2 to 5 and 10 to 12 become 2 to 8 and 10 to 12.
    std::sort(ranges.begin(), ranges.end());
    std::vector<BarRange> merged;
    for (const BarRange& r : ranges) {
        if (!merged.empty() && r.lower <= merged.back().upper)
            merged.back().upper = std::max(merged.back().upper, r.upper);
        else
            merged.push_back(r);
    }
    // Finds the last range starting at or before the bar and checks its end. With 2 to 8 and 10 to
    // 12, bar 9 lands on the first and fails, as 9 is above 8.
    const auto inOpenSection = [&merged](int bar) {
        const auto after = std::upper_bound(merged.begin(), merged.end(), bar,
                                            [](int number, const BarRange& r) { return number < r.lower; });
        return after != merged.begin() && bar <= std::prev(after)->upper;
    };

    std::optional<TimeSpan> pending;  // tab times
    const auto close = [&] {
        if (pending) spans.emplace_back(map.audioTime(pending->first), map.audioTime(pending->second));
        pending.reset();
    };
    // Groups by playing order alone: bars 4, 5, 4, 5 inside one range give one span, even though
    // the bar number falls back. Ranges that only touch, such as 2 to 5 and 6 to 8, also join here
    // when played straight through.
    for (const PlayedBar& bar : bars) {
        if (inOpenSection(bar.bar)) {
            if (!pending) pending = TimeSpan{bar.start, bar.end};
            pending->second = bar.end;
        } else {
            close();
        }
    }
    close();
    return spans;
}

void SongPractice::refreshSpans() {
    const PracticeTracker& tracker = screen_.practice();
    const TabTimeMap& map = screen_.tab()->timeMap();
    trickyTimeSpans_ = trickyTimeSpans(screen_.song().openTrickySections(), tracker.bars, map);
    sectionSpans_ = SectionSpan::spans(tracker.bars, tabSections_, map);
    // Sent after both lists are replaced, so a view reading either one gets matching data.
    emit spansChanged();
    refreshNavigator();
}

void SongPractice::refreshNavigator() {
    // Hands over everything whichever signal called it; the navigator's setters ignore values that
    // haven't changed.
    navigator_->setSections(tabSections_);
    navigator_->setBarCount(screen_.tab()->barCount());
    navigator_->setPlayedBars(screen_.song().playedTabBars());
    navigator_->setTracks(screen_.tab()->tracks());
    navigator_->setShownTrack(screen_.shownTrack());
}

// ---- for the views ----

QVariant SongPractice::trickySuggestionForViews() const {
    if (!trickySuggestion_) return {};
    // The views get 0-based bars here, while the title below counts from 1: 4 and 7 read as bars
    // 5–8.
    return QVariantMap{{QStringLiteral("first"), trickySuggestion_->lower}, {QStringLiteral("last"), trickySuggestion_->upper}};
}

QString SongPractice::trickySuggestionTitle() const {
    if (!trickySuggestion_) return {};
    const auto first = static_cast<qint64>(trickySuggestion_->lower) + 1;
    const auto last = static_cast<qint64>(trickySuggestion_->upper) + 1;
    const QString bars = first == last ? QStringLiteral("bar %1").arg(first) : QStringLiteral("bars %1\u2013%2").arg(first).arg(last);
    return QStringLiteral("Mark ") % bars % QStringLiteral(" as tricky?");
}

bool SongPractice::hasSelection() const { return screen_.tab()->selection().has_value(); }

QString SongPractice::selectionLabel() const {
    const auto& selection = screen_.tab()->selection();
    return selection ? selection->label() : QString();
}

QVariantList SongPractice::trickyTimeSpansForViews() const {
    QVariantList list;
    for (const auto& [start, end] : trickyTimeSpans_)
        list.append(QVariantMap{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}});
    return list;
}

QVariantList SongPractice::sectionSpansForViews() const {
    QVariantList list;
    for (const SectionSpan& span : sectionSpans_)
        list.append(QVariantMap{{QStringLiteral("id"), span.id},
                                {QStringLiteral("name"), span.name},
                                {QStringLiteral("first"), span.bars.lower},
                                {QStringLiteral("last"), span.bars.upper},
                                {QStringLiteral("start"), span.start},
                                {QStringLiteral("end"), span.end}});
    return list;
}

}  // namespace harmolade
