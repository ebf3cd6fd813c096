// How the song screen ties its objects together: which seam runs when an observed value changes,
// and the callbacks the owned objects call. The order of the connections is the order in which
// handlers of one value run.

#include <QGuiApplication>
#include <QMetaObject>

#include "app/input/KeyboardPresence.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/PracticeTracker.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/tour/SongTour.h"
#include "app/song/transport/SongTransport.h"
#include "app/song/video/SongVideo.h"
#include "app/web/YouTubeVideoController.h"
#include "app/words/SongWordsStore.h"

namespace harmolade {

template <class Sender, class Signal, class Handler>
void SongScreen::when(Sender* sender, Signal signal, Handler handler, Qt::ConnectionType type) {
    connect(
        sender, signal, this,
        [screen = guard(), handler = std::move(handler)]() mutable {
            if (screen) handler(*screen);
        },
        type);
}

void SongScreen::followDerivedInputs() {
    const auto refresh = [](SongScreen& s) { s.refreshDerived(); };
    const auto chart = [](SongScreen& s) { s.refreshChordChart(); };
    when(this, &SongScreen::songChanged, refresh);
    when(player_, &StemPlayer::stemsChanged, refresh);
    when(player_, &StemPlayer::isPlayingChanged, refresh);
    when(player_, &StemPlayer::semitonesChanged, refresh);
    when(video_, &YouTubeVideoController::isPlayingChanged, refresh);
    when(tab_, &TabController::tracksChanged, refresh);
    when(tab_, &TabController::shownTracksChanged, refresh);
    when(settings_, &SongSettings::instrumentRawChanged, refresh);
    when(&env_.analyzer, &SongAnalyzer::analysesChanged, refresh);
    when(&env_.analyzer, &SongAnalyzer::analysesChanged, chart);
    when(this, &SongScreen::fixesChanged, chart);
    when(chordsWords_, &SongChordsWords::communityChordFixesChanged, chart);
    connect(settings_, &SongSettings::controlsCollapsedChanged, this, &SongScreen::playerControlsCollapsedChanged);
}

void SongScreen::wire() {
    const auto checkTour = [](SongScreen& s) { s.tour()->checkTourProgress(); };

    // The life cycle's handlers.
    when(player_, &StemPlayer::isPlayingChanged,
         [](SongScreen& s) { s.songPractice()->playingDidChange(s.player()->isPlaying()); });
    when(player_, &StemPlayer::loopChanged, [last = player_->loop()](SongScreen& s) mutable {
        const auto from = std::exchange(last, s.player()->loop());
        s.songPractice()->loopDidChange(from, last);
    });
    when(this, &SongScreen::trickySectionsChanged, [](SongScreen& s) {
        s.songPractice()->refreshTrickyBars();
        s.tour()->checkTourProgress();
    });
    when(settings_, &SongSettings::metronomeChanged, [](SongScreen& s) { s.songPractice()->updateMetronomeClicks(); });
    when(settings_, &SongSettings::trainerOnChanged,
         [](SongScreen& s) { s.songPractice()->trainerSwitched(s.settings().trainerOn()); });
    when(tab_, &TabController::timeMapChanged, [](SongScreen& s) { s.songPractice()->updateMetronomeClicks(); });
    // What the loop's next restarts will do is worked out ahead: again whenever what it depends on changes.
    const auto replan = [](SongScreen& s) { s.player()->replanLoopRestarts(); };
    for (const auto changed : {&SongSettings::countInChanged, &SongSettings::trainerOnChanged, &SongSettings::trainerStartChanged,
                               &SongSettings::trainerEndChanged, &SongSettings::trainerStepChanged,
                               &SongSettings::trainerEveryChanged, &SongSettings::listenThenPlayChanged,
                               &SongSettings::instrumentRawChanged})
        when(settings_, changed, replan);
    when(tab_, &TabController::timeMapChanged, replan);
    when(player_, &StemPlayer::isPlayingChanged, checkTour);
    when(player_, &StemPlayer::mutedChanged, checkTour);
    when(tab_, &TabController::selectionChanged,
         [](SongScreen& s) { s.transport()->selectionDidChange(s.tab()->selection()); });
    when(player_, &StemPlayer::isCountingInChanged,
         [](SongScreen& s) { s.transport()->countingInDidChange(s.player()->isCountingIn()); });
    when(&env_.keyboard, &KeyboardPresence::keyboardConnected, [](SongScreen& s) { s.commands()->keyboardDidConnect(); });
    when(&env_.keyboard, &KeyboardPresence::keyboardDisconnected,
         [](SongScreen& s) { s.commands()->keyboardDidDisconnect(); });
    when(player_, &StemPlayer::loopChanged, checkTour);
    when(player_, &StemPlayer::rateChanged, checkTour);
    when(tab_, &TabController::tracksChanged, [](SongScreen& s) { s.transport()->tracksDidChange(); });
    // The controller announces every redraw; only another list of tracks counts as a change.
    when(tab_, &TabController::shownTracksChanged, [last = tab_->shownTracks()](SongScreen& s) mutable {
        if (s.tab()->shownTracks() == last) return;
        last = s.tab()->shownTracks();
        s.sync()->lineUpIfNeverSynced();
        s.songPractice()->loadPracticeBarsIfNeeded();
    });
    when(player_, &StemPlayer::rateChanged, [](SongScreen& s) { s.sendSpeedToPage(s.player()->rate()); });
    // The library publishes inside every save, the screen's own included: the copy follows afterwards.
    when(
        &env_.library, &SongLibrary::songsChanged,
        [](SongScreen& s) { s.librarySongsDidChange(s.env().library.songs()); }, Qt::QueuedConnection);
    // A new tab for the song, from this screen or from outside (the desktop, a drop on the pane): taken
    // in place at once, once the library has saved the song with it, so the player and its practice
    // state (speed, pitch, loop, mix) stay.
    connect(&env_.library, &SongLibrary::tabAttached, this, [screen = guard()](const QString& songId) {
        if (screen) screen->libraryAttachedTab(songId);
    });

    // The layout's handlers.
    layout_->connectInputs();
    // Fixing notes needs the controls area, which full screen hides.
    when(tabs_, &SongTabs::fullScreenMustEnd, [](SongScreen& s) { s.layout()->setFullScreen(false); });
    when(this, &SongScreen::contentModeChanged, [](SongScreen& s) { s.layout()->contentModeChanged(s.contentMode()); });
    when(settings_, &SongSettings::tabSizeChanged, [](SongScreen& s) { s.applyTabScale(s.settings().tabSize()); });
    when(layout_, &SongLayout::showingNavigatorChanged,
         [](SongScreen& s) { s.tour()->navigatorShownChanged(s.layout()->showingNavigator()); });
    when(settings_, &SongSettings::tutorialStepChanged, [](SongScreen& s) { s.tour()->tutorialStepChanged(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [screen = guard()](Qt::ApplicationState state) {
                    if (screen) screen->scenePhaseChanged(state);
                });

    // Shared edits: the inputs of the fetch's key, then those of the fingerprint of the user's fixes.
    const auto keyInput = [](SongScreen& s) { s.chordsWords()->sharedEditsKeyChanged(); };
    const auto fixesInput = [](SongScreen& s) { s.chordsWords()->sharedFixesChanged(); };
    when(settings_, &SongSettings::sharedEditsChanged, keyInput);
    when(&env_.analyzer, &SongAnalyzer::analysesChanged, keyInput);
    when(this, &SongScreen::songDurationChanged, keyInput);
    when(this, &SongScreen::fixesChanged, fixesInput);
    when(&env_.words, &SongWordsStore::wordsChanged, fixesInput);

    // The video's speed, then the page's play state.
    when(video_, &YouTubeVideoController::rateChanged, [](SongScreen& s) { s.songVideo()->videoRateChanged(s.video()->rate()); });
    when(player_, &StemPlayer::isPlayingChanged, [](SongScreen& s) { s.transport()->playStateChanged(s.player()->isPlaying()); });

    // The recommended tab is asked for again whenever the song gains or loses its tab file.
    when(this, &SongScreen::hasTabFileChanged, [](SongScreen& s) { s.tabs()->loadRecommendedTab(); });
}

// GCC 12 takes the copies of the QPointer captures below for a use after free inside QWeakPointer (a
// false positive of its inliner): every hook checks its pointer before use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
void SongScreen::installHooks() {
    const QPointer<TabController> tab = tab_;
    const QPointer<StemPlayer> player = player_;
    const std::shared_ptr<PracticeTracker> practice = practice_;
    const QPointer<SongScreen> screen = guard();
    Settings* store = &env_.settings;  // the application's, outliving every screen

    // Every tick: the page's cursor, then the tracker.
    player_->onTime = [tab, player, practice](double time) {
        if (!tab) return;
        tab->setTime(time);
        if (!player) return;
        const double tabTime = tab->timeMap().tabTime(time);
        practice->update(player->loop().has_value(), time, tabTime, player->rate(), player->duration());
    };
    player_->onCountInBeat = [tab](int index, int) {
        if (tab) tab->pulse(index == 0);
    };
    player_->onLoopRestart = [practice, player, screen] {
        practice->loopRestarted(player ? player->rate() : 1.0F);
        if (screen) screen->songPractice()->loopRestarted();
    };
    // Worked out ahead for the engine, which makes the restart on its frame.
    player_->planLoopPass = [screen](int ahead, float rate) {
        return screen ? screen->songPractice()->passChange(ahead, rate) : StemPlayer::PassChange{};
    };
    // The setting is read at each start, so switching it on needs no reopening.
    player_->countIn = [tab, practice, store](double time) -> std::optional<StemPlayer::CountIn> {
        if (!store->value(keys::practiceCountIn) || !tab) return std::nullopt;
        const auto plan = practice->beatsPerBar(tab->timeMap(), time);
        if (!plan) return std::nullopt;
        return StemPlayer::CountIn{plan->beats, plan->interval};
    };
    practice_->onSuggestTricky = [screen](BarRange bars) {
        if (screen) screen->songPractice()->suggestTricky(bars);
    };
    practice_->onPlayedThrough = [screen] {
        if (screen) screen->songPractice()->playedThrough();
    };
    tab_->onSeekRequest = [screen](double audioTime) {
        if (screen) screen->transport()->seekRequested(audioTime);
    };
    video_->onTime = [tab](double seconds) {
        if (tab) tab->setTime(seconds);
    };
    video_->onPlayingChanged = [tab](bool playing) {
        if (tab) tab->setPlaying(playing);
    };
    video_->onDuration = [screen](double seconds) {
        if (screen) screen->songVideo()->videoDurationKnown(seconds);
    };
    // The tap is handled after the page's message, on a later turn of the event loop.
    tab_->onSyncTap = [screen](double audioTime, double tabTime, std::optional<int> bar) {
        if (!screen) return;
        QMetaObject::invokeMethod(
            screen.data(),
            [screen, audioTime, tabTime, bar] {
                if (screen) screen->sync()->handleSyncTap(audioTime, tabTime, bar);
            },
            Qt::QueuedConnection);
    };
    tab_->onPedal = [screen](const QString& action) {
        if (screen) screen->commands()->pedal(action);
    };
    tabs_->wireEditor();
    tab_->onEdited = [screen](const QByteArray& tabFile) {
        if (screen) screen->tabs()->saveEditedTab(tabFile);
    };
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace harmolade
