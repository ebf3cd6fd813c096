// Which seams of the song screen's parts run, and in which order, when a value the screen observes
// changes; what the owned objects' callbacks reach; and how the screen follows the library.

#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongSettings.h"
#include "app/song/layout/SongLayout.h"
#include "tests/app/song/RecordingParts.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::SeamLog;
using test::SongScreenScene;

// Gives each test an opened screen that has come to rest and an empty log, so that what the log
// holds at a check was set off by the test itself. The recording parts write their calls into the
// log as text, arguments included.
class SongScreenWiring : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before makeScreen(), which passes the parts on through env().
        scene.parts = test::recordingParts(log);
        song = scene.addSong();
        screen = scene.makeScreen(song.id);
        screen->songAppeared();
        // The recording's length comes from a worker and sets off a seam of its own. Without this
        // wait that call could arrive after the clear and end up in a test's log.
        ASSERT_TRUE(scene.waitForOpening(*screen));
        SongScreenScene::settle();
        log.clear();
    }

    // Members are destroyed in reverse order, so the screen goes first, while the log its parts
    // write to and the scene's services still exist. Keep the screen declared last.
    SongScreenScene scene;
    SeamLog log;
    Song song;
    std::unique_ptr<SongScreen> screen;
};

TEST_F(SongScreenWiring, EachObservedChangeCallsItsSeamsInOrder) {
    // The rows run one after the other on one screen; each changes its value for the first time.
    struct Case {
        std::string change;
        std::function<void(SongScreen&, SongScreenScene&)> make;
        SeamLog expected;
    };
    // Changes a copy of the song the screen holds now, so the edits of earlier rows stay in it and
    // the row's own edit is the one difference. The function is captured by value because the
    // returned lambda outlives this call.
    const auto withSong = [](const std::function<void(Song&)>& change) {
        return [change](SongScreen& s, SongScreenScene&) {
            Song copy = s.song();
            change(copy);
            s.replaceSong(copy);
        };
    };
    // Some rows lean on those above: the stop needs the play before it, the metronome is written
    // again with the true it already has, and the redraw repeats track 0. An empty list demands
    // that no seam runs. The speed 0.75 has an exact binary form, so it is logged without rounding
    // digits.
    const std::vector<Case> cases{
        {"the player plays", [](SongScreen& s, SongScreenScene&) { s.player()->play(false); },
         {"practice.playingDidChange(true)", "tour.checkTourProgress()", "transport.playStateChanged(true)"}},
        {"the player stops", [](SongScreen& s, SongScreenScene&) { s.player()->stop(); },
         {"practice.playingDidChange(false)", "tour.checkTourProgress()", "transport.playStateChanged(false)"}},
        {"a count-in starts",
         [](SongScreen& s, SongScreenScene&) {
             // The count-in must be in place before play(true). Its own seam then runs first,
             // ahead of the three calls that an ordinary start makes in the first row.
             s.player()->countIn = [](double) { return StemPlayer::CountIn{2, 0.5}; };
             s.player()->play(true);
         },
         {"transport.countingInDidChange(true)", "practice.playingDidChange(true)", "tour.checkTourProgress()",
          "transport.playStateChanged(true)"}},
        {"a loop is set", [](SongScreen& s, SongScreenScene&) { s.player()->setLoop(StemPlayer::LoopRange{0.5, 1.5}); },
         {"practice.loopDidChange(none, 0.5...1.5)", "tour.checkTourProgress()"}},
        {"a stem is muted", [](SongScreen& s, SongScreenScene&) { s.player()->setMuted({"bass"}); },
         {"tour.checkTourProgress()"}},
        {"the speed changes", [](SongScreen& s, SongScreenScene&) { s.player()->setRate(0.75F); },
         {"tour.checkTourProgress()"}},
        {"the song's tricky sections", withSong([](Song& s) { s.markTricky(1, 2, std::nullopt, Date{1}); }),
         {"practice.refreshTrickyBars()", "tour.checkTourProgress()"}},
        {"the metronome", [](SongScreen& s, SongScreenScene&) { s.settings().setMetronome(true); },
         {"practice.updateMetronomeClicks()"}},
        {"the metronome written as it already reads",
         [](SongScreen& s, SongScreenScene&) { s.settings().setMetronome(s.settings().metronome()); }, {}},
        {"the speed trainer", [](SongScreen& s, SongScreenScene&) { s.settings().setTrainerOn(true); },
         {"practice.trainerSwitched(true)"}},
        {"the time map", [](SongScreen& s, SongScreenScene&) { s.tab()->setTimeMap(TabTimeMap({}, 1.0)); },
         {"practice.updateMetronomeClicks()"}},
        {"a keyboard comes", [](SongScreen&, SongScreenScene& fixture) { fixture.keyboard.plugIn(); },
         {"commands.keyboardDidConnect()"}},
        {"a keyboard goes", [](SongScreen&, SongScreenScene& fixture) { fixture.keyboard.unplug(); },
         {"commands.keyboardDidDisconnect()"}},
        {"the tab's tracks",
         [](SongScreen&, SongScreenScene& fixture) {
             // Announces one track, index 0, which the rendered messages in the next rows then
             // refer to.
             fixture.page().post(R"({"type":"loaded","title":"T","barCount":1,"tracks":[{"index":0}]})");
         },
         {"transport.tracksDidChange()"}},
        {"the shown tracks", [](SongScreen&, SongScreenScene& fixture) { fixture.page().post(R"({"type":"rendered","tracks":[0]})"); },
         {"sync.lineUpIfNeverSynced()", "practice.loadPracticeBarsIfNeeded()"}},
        {"a redraw of the same tracks",
         [](SongScreen&, SongScreenScene& fixture) { fixture.page().post(R"({"type":"rendered","tracks":[0]})"); }, {}},
        {"the page's selection",
         [](SongScreen&, SongScreenScene& fixture) { fixture.page().post(R"({"type":"selection","firstBar":1,"lastBar":2})"); },
         {"transport.selectionDidChange(1...2)"}},
        {"the content mode", [](SongScreen& s, SongScreenScene&) { s.setContentMode(SongContentMode::chords); },
         {"layout.contentModeChanged(chords)"}},
        {"the navigator", [](SongScreen& s, SongScreenScene&) { s.layout()->setShowingNavigator(true); },
         {"tour.navigatorShownChanged(true)"}},
        {"the tour's step", [](SongScreen& s, SongScreenScene&) { s.settings().setTutorialStep(2); },
         {"tour.tutorialStepChanged()"}},
        {"the sharing answer", [](SongScreen& s, SongScreenScene&) { s.settings().setSharedEdits("on"); },
         {"chordsWords.sharedEditsKeyChanged()"}},
        {"the analyses", [](SongScreen&, SongScreenScene& fixture) { emit fixture.analyzer->analysesChanged(); },
         {"chordsWords.sharedEditsKeyChanged()"}},
        {"the song's chord fixes", withSong([](Song& s) { s.chordFixes = std::vector<ChordFix>{{0.5, 1.0, "G:maj"}}; }),
         {"chordsWords.sharedFixesChanged()"}},
        {"the song's word fixes", withSong([](Song& s) { s.wordFixes = std::vector<WordFix>{{1.0, "hey"}}; }),
         {"chordsWords.sharedFixesChanged()"}},
        {"the words", [](SongScreen&, SongScreenScene& fixture) { emit fixture.words->wordsChanged(); },
         {"chordsWords.sharedFixesChanged()"}},
        {"the video's speed", [](SongScreen& s, SongScreenScene&) { s.video()->pageReportedRate(0.75F); },
         {"video.videoRateChanged(0.75)"}},
        {"the tab file goes", withSong([](Song& s) { s.tabFileName.reset(); }), {"tabs.loadRecommendedTab()"}},
        {"the song's title", withSong([](Song& s) { s.title = "Other"; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        log.clear();
        c.make(*screen, scene);
        // Compared right after the change, without a turn of the event loop, so a seam must run
        // within the change itself. The whole log counts: an extra call or another order fails
        // too.
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(SongScreenWiring, OpeningCallsThePartsInOrder) {
    // A second screen on the same song, beside the fixture's own. Both use the same log, which
    // SetUp left empty, so the entries come from this opening.
    auto second = scene.open(song.id);
    // The time map and the duration the opening sets are changes like any other; the duration is read
    // on a worker, so its change comes once the rest of the opening is done.
    EXPECT_TRUE(test::waitUntil([&] { return second->songDuration().has_value(); }));
    // The metronome call comes from setting the time map, and the last entry from the duration,
    // which is why the comparison has to follow the wait.
    EXPECT_EQ(log, (SeamLog{"chordsWords.appear()", "practice.updateMetronomeClicks()", "tabs.wireEditor()",
                            "tour.tutorialStepChanged()", "tabs.loadRecommendedTab()",
                            "chordsWords.sharedEditsKeyChanged()"}));
    // Closing comes after the comparison, so the calls it makes stay out of the expected list.
    second->songDisappeared();
}

TEST_F(SongScreenWiring, TheOwnedObjectsCallbacksReachTheParts) {
    // The page counts in milliseconds of the tab. 1500 ms are 1.5 s, and less the fixture's
    // tabOffset of 0.5 they reach the transport as 1.
    scene.page().post(R"({"type":"seek","timeMs":1500})");
    scene.page().post(R"({"type":"pedal","action":"playPause"})");
    // Four base64 characters without padding carry three bytes, hence the "3 bytes" in the log.
    scene.page().post(R"({"type":"edited","base64":"AAEC"})");
    screen->video()->pageReportedDuration(200.0);
    // From here the test calls the callbacks itself, in place of the tracker and the player that
    // own them.
    screen->practice().onSuggestTricky(BarRange{3, 4});
    screen->practice().onPlayedThrough();
    // The loop's bars are set first, so that the restart finds a loop. It must reach the seam and
    // also raise the tracker's own count to 1.
    screen->practice().loopBars = BarRange{0, 0};
    screen->player()->onLoopRestart();
    EXPECT_EQ(log, (SeamLog{"transport.seekRequested(1)", "commands.pedal(playPause)", "tabs.saveEditedTab(3 bytes)",
                            "video.videoDurationKnown(200)", "practice.suggestTricky(3...4)", "practice.playedThrough()",
                            "practice.loopRestarted()"}));
    EXPECT_EQ(screen->practice().loopRestarts, 1);

    // A sync tap is handled on a later turn, after the page's message.
    log.clear();
    // With an audio time set, the next seek that names a bar is taken as a sync tap, not as a
    // seek. The seam gets the audio time 2, the tab time 1.5 without the offset taken off, and bar
    // 1.
    screen->tab()->setSyncAudioTime(2.0);
    scene.page().post(R"({"type":"seek","timeMs":1500,"bar":1})");
    EXPECT_TRUE(log.empty());
    SongScreenScene::settle();
    EXPECT_EQ(log, SeamLog{"sync.handleSyncTap(2, 1.5, 1)"});
}

TEST_F(SongScreenWiring, TheSongFollowsTheLibraryAfterTheSave) {
    // The update goes to the library, and the screen's copy follows on a later turn of the event
    // loop. Code that reads song() straight after a successful update still sees the old title.
    ASSERT_TRUE(screen->updateLibrarySong([](Song& s) { s.title = "Renamed"; }));
    EXPECT_EQ(screen->song().title, "Fixture Song");  // not inside the save
    SongScreenScene::settle();
    EXPECT_EQ(screen->song().title, "Renamed");

    ASSERT_TRUE(scene.library->remove(scene.stored(song.id)));
    SongScreenScene::settle();
    EXPECT_EQ(screen->song().title, "Renamed");  // gone from the library: the screen keeps its copy
    // With the song removed there is no record left to change, so the update reports false, and
    // the title above shows that the screen did not empty its copy.
    EXPECT_FALSE(screen->updateLibrarySong([](Song& s) { s.title = "Again"; }));
}

TEST(SongScreenLibrary, StemsThatBecomeReadyReplaceTheRecordingUnlessItIsPreferred) {
    // Each round builds its own scene, so the second does not start from stems that the first has
    // already made ready.
    for (const bool prefersOriginal : {false, true}) {
        SCOPED_TRACE(prefersOriginal);
        SongScreenScene scene;
        SeamLog log;
        scene.parts = test::recordingParts(log);
        const Song song = scene.addSong([](Song& s) { s.stemsReady = false; });
        auto screen = scene.makeScreen(song.id);
        // The cast holds because recordingParts() supplied the transport. The preference is set
        // before songAppeared(), so the opening already runs with it.
        static_cast<test::RecordingTransport*>(screen->transport())->prefersOriginal = prefersOriginal;
        screen->songAppeared();
        ASSERT_TRUE(scene.waitForOpening(*screen));
        SongScreenScene::settle();
        log.clear();

        // Starts from the stored record and changes one flag, so the ready stems are the one
        // difference the screen can react to.
        Song ready = scene.stored(song.id);
        ready.stemsReady = true;
        scene.save(ready);
        SongScreenScene::settle();
        // Someone who prefers the recording keeps it, so the switch to the stems is left out. The
        // line-up call is expected both times, and after the switch where there is one.
        const SeamLog expected = prefersOriginal
                                     ? SeamLog{"sync.lineUpIfNeverSynced()"}
                                     : SeamLog{"transport.setPreferOriginal(false)", "sync.lineUpIfNeverSynced()"};
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(screen->song().stemsReady);
    }
}

TEST(SongScreenLibrary, AVideoSongThatGainsARecordingMovesToThePlayer) {
    SongScreenScene scene;
    SeamLog log;
    scene.parts = test::recordingParts(log);
    // Without a recording name, addSong() writes neither a recording nor an analysis, and the
    // empty list after this function leaves out the stems. The tab is still copied.
    const Song song = scene.addSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "v";
        s.stemsReady = false;
    }, {});
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    ASSERT_EQ(screen->video()->videoID(), "v");
    ASSERT_TRUE(screen->isVideoOnly());

    Song upgraded = scene.stored(song.id);
    upgraded.audioFileName = "original.wav";
    upgraded.tabOffset = 0.25;
    // The file must be there before the save, because the save is what makes the screen turn to
    // the recording.
    test::writeWav(scene.folderOf(upgraded) / "original.wav", 2.0);
    scene.save(upgraded);
    SongScreenScene::settle();

    EXPECT_FALSE(screen->isVideoOnly());
    EXPECT_FALSE(screen->video()->videoID());
    // The last script sent to the video is a pause, so it does not play on beside the player that
    // takes over.
    EXPECT_EQ(screen->video()->scripts().last(), "pause()");
    // The map follows the offset saved with the upgrade, 0.25, and not the 0.5 the song was opened
    // with.
    EXPECT_EQ(screen->tab()->timeMap(), TabTimeMap({}, 0.25));
    // The stems are still not ready, so the player holds the recording alone, under the name
    // "original".
    EXPECT_EQ(screen->player()->stemNames(), std::vector<std::string>{"original"});
    // An exact comparison works here: the file has 88200 samples at 44100 a second, which is 2.0
    // with no remainder.
    EXPECT_EQ(screen->songDuration(), 2.0);
    EXPECT_EQ(screen->clock(), screen->player()->clock());
    // Looks for this one call and leaves open what else the move to the player logs, and in which
    // order.
    EXPECT_NE(std::find(log.begin(), log.end(), "chordsWords.sharedEditsKeyChanged()"), log.end());
}

}  // namespace
}  // namespace harmolade
