// Opening and closing a song on the song screen, the per-tick road, the count-in hooks and what the
// screen sends the notation page and the video page.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongSettings.h"
#include "core/WholeFile.h"
#include "tests/app/song/RecordingParts.h"
#include "tests/app/song/SongScreenScene.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

using test::SongScreenScene;

// Builds the exact script the page should receive for the fixture tab. Base64 is plain ASCII, so
// the Latin-1 conversion loses nothing, and the tests can compare the whole text.
QString fixtureTabScript() {
    const std::string bytes = test::readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5");
    return QStringLiteral("Melodrasco.loadBase64('%1')").arg(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
}

std::vector<std::string> names(const StemPlayer& player) { return player.stemNames(); }

TEST(SongScreenOpening, ReportsTheOpeningAndMarksTheSongPlayedInTheLibraryFirst) {
    struct Case {
        const char* id;
        bool tutorial;
    };
    // Both songs are set up alike except for the id, so the tutorial flag in the event can only
    // come from the id.
    for (const Case& c : {Case{"3B0D6E2A-9C41-4F7E-8A55-0123456789AB", false},
                          Case{"7E5A1C00-0000-4000-8000-000000000001", true}}) {
        SCOPED_TRACE(c.id);
        SongScreenScene scene;
        const Song song = scene.addSong([&](Song& s) { s.id = *Uuid::parse(c.id); });
        auto screen = scene.open(song.id);

        // Comparing the whole list also proves that opening sends one event and no other.
        EXPECT_EQ(scene.analytics.events(), std::vector<std::string>{"song_opened"});
        EXPECT_EQ(scene.analytics.lastProperties("song_opened"),
                  (AnalyticsProperties{{"tutorial", c.tutorial},
                                       {"has_tab", true},
                                       {"ready", true},
                                       {"environment", std::string("production")}}));
        // The library's copy is stamped now; the screen's copy follows the next publication.
        EXPECT_EQ(scene.stored(song.id).lastPlayedAt, scene.scheduler.now());
        EXPECT_FALSE(screen->song().lastPlayedAt);
        // The screen takes the new stamp only once the library's publication has been delivered.
        SongScreenScene::settle();
        EXPECT_EQ(screen->song().lastPlayedAt, scene.scheduler.now());
    }
}

TEST(SongScreenOpening, MovesTheSongToTheFrontOfTheAnalysisQueueBeforeTheWordsQueue) {
    SongScreenScene scene;
    auto withoutRecord = [&](const std::string& title) {
        const Song song = scene.addSong([&](Song& s) { s.title = title; });
        // Without its analysis file the song counts as not analysed, which gives the analyzer a
        // job for it after the library is loaded again.
        std::filesystem::remove(scene.folderOf(song) / std::string(kAnalysisFileName));
        return song;
    };
    const Song first = withoutRecord("Aaa");  // its job waits, so the others stay queued
    const Song second = withoutRecord("Bbb");
    const Song song = withoutRecord("Fixture Song");
    scene.library->load();
    // Three songs lack a record; the first is being worked on, so two are left waiting. The next
    // check pins "Bbb" at the front, without which the later move would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return scene.analyzer->queue().size() == 2; }));
    ASSERT_EQ(scene.analyzer->queue().front(), second.id);
    scene.words->transcribe(song, QLocale());
    scene.words->transcribe(second, QLocale());

    // The screen is made but not opened, so that the listener below is in place before
    // songAppeared() touches the queues.
    auto screen = scene.makeScreen(song.id);
    std::vector<Uuid> analysisFrontWhenWordsMoved;
    // Each change of the words queue notes who leads the analysis queue at that moment. Had the
    // words moved first, the note would hold the second song's id.
    QObject::connect(scene.words.get(), &SongWordsStore::queueChanged,
                     [&] { analysisFrontWhenWordsMoved.push_back(scene.analyzer->queue().front()); });
    screen->songAppeared();

    // A list of exactly one entry also means the words queue changed only once.
    EXPECT_EQ(analysisFrontWhenWordsMoved, std::vector<Uuid>{song.id});
    EXPECT_EQ(scene.words->queue().front(), song.id);
    (void)first;
}

TEST(SongScreenOpening, LoadsTheStemsTheDurationAndTheTab) {
    SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) { s.visibleTracks = std::vector<int>{1}; });
    auto screen = scene.open(song.id);

    EXPECT_EQ(names(*screen->player()), (std::vector<std::string>{"bass", "drums", "other", "vocals"}));
    // The recording's length is read on a worker.
    EXPECT_TRUE(test::waitUntil([&] { return screen->songDuration() == 2.0; }));
    // The map has no points of its own, just an offset of 0.5 s, so recording time 0 is tab time
    // 0.5 s, sent to the page as 500 ms.
    EXPECT_EQ(screen->tab()->timeMap(), TabTimeMap({}, 0.5));
    // The player's rewind after loading already moves the page's cursor (to tab time 0.5 s).
    EXPECT_EQ(scene.page().runs, (QStringList{"Melodrasco.setScale(0.9)", "Melodrasco.setTime(500.0)",
                                               fixtureTabScript(), "Melodrasco.showTracks([1])"}));
    // The stems are ready, so the preparer was never asked for this song.
    EXPECT_FALSE(scene.preparer->status(song.id));
}

TEST(SongScreenOpening, SendsTheChosenTracksOnlyWhenTheSongHasAChoice) {
    // An empty list and no value are different choices: the first is sent as showTracks([]), the
    // second sends nothing and leaves the page to its own default.
    struct Case {
        std::optional<std::vector<int>> visible;
        std::optional<QString> script;
    };
    for (const Case& c : {Case{std::vector<int>{1}, "Melodrasco.showTracks([1])"},
                          Case{std::vector<int>{0, 2}, "Melodrasco.showTracks([0, 2])"},
                          Case{std::vector<int>{}, "Melodrasco.showTracks([])"}, Case{std::nullopt, std::nullopt}}) {
        SongScreenScene scene;
        const Song song = scene.addSong([&](Song& s) { s.visibleTracks = c.visible; });
        auto screen = scene.open(song.id);
        const QStringList runs = scene.page().runs;
        // The tab follows the scale and the time, so any track script must be at index 3. This is
        // asserted because the next line reads by position.
        ASSERT_EQ(runs.indexOf(fixtureTabScript()), 2);
        EXPECT_EQ(runs.size() > 3 ? std::optional<QString>(runs[3]) : std::nullopt, c.script);
    }
}

TEST(SongScreenOpening, PlaysTheRecordingAndAsksForStemsWhileTheyAreNotReady) {
    SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) { s.stemsReady = false; }, {});
    auto screen = scene.open(song.id);

    EXPECT_EQ(names(*screen->player()), std::vector<std::string>{"original"});
    EXPECT_TRUE(screen->playsOriginalOnly());
    // A status exists because opening the song handed it to the preparer; the recording plays
    // meanwhile.
    EXPECT_TRUE(scene.preparer->status(song.id));
    EXPECT_TRUE(test::waitUntil([&] { return screen->songDuration() == 2.0; }));
}

TEST(SongScreenOpening, ATickMovesThePageAndFeedsTheTracker) {
    SongScreenScene scene;
    test::SeamLog log;
    scene.parts = test::recordingParts(log);
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);
    PracticeTracker& tracker = screen->practice();
    // The tracker is set up by hand in the middle of a clean run, last heard at 0.9 s, so the tick
    // at 1.0 s simply carries on. The bars are in tab time.
    tracker.bars = {{0.0, 1.0, 0}, {1.0, 2.0, 1}, {2.0, 3.0, 2}};
    tracker.lastAudio = 0.9;
    tracker.runIsClean = true;
    log.clear();

    // The callback is called directly, so the test decides the times and needs no sound to play.
    screen->player()->onTime(1.0);
    // 1.0 s of recording plus the offset of 0.5 s is 1.5 s of tab time, or 1500 ms.
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setTime(1500.0)");
    EXPECT_EQ(tracker.lastAudio, 1.0);
    EXPECT_EQ(tracker.current, 1u);  // the bar of tab time 1.5 s
    // At full speed, without a loop, a clean run ends 0.6 s before the recording's 2.0 s.
    screen->player()->onTime(1.2);
    // The limit is 2.0 - 0.6 = 1.4 s: 1.35 is still short of it and 1.45 is past it, so the report
    // must come between these two ticks.
    screen->player()->onTime(1.35);
    EXPECT_TRUE(log.empty());
    screen->player()->onTime(1.45);
    EXPECT_EQ(log, test::SeamLog{"practice.playedThrough()"});
}

TEST(SongScreenOpening, AVideoSongsTimeMovesTheTabAndFeedsNothing) {
    SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
        s.stemsReady = false;
    }, {});
    auto screen = scene.open(song.id);

    EXPECT_EQ(screen->video()->videoID(), "dQw4w9WgXcQ");
    EXPECT_TRUE(screen->player()->stems().empty());
    // The length is read from the recording, and a video song has none.
    EXPECT_FALSE(screen->songDuration());
    EXPECT_FALSE(scene.preparer->status(song.id));
    EXPECT_EQ(screen->clock(), screen->video()->clock());

    // The page's time takes the same road through the tab's time map as the player's, so 1.0 s
    // again gives 1500 ms.
    screen->video()->pageReportedTime(1.0);
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setTime(1500.0)");
    // Only the recording feeds practice, so watching a video leaves the tracker without a last
    // time.
    EXPECT_FALSE(screen->practice().lastAudio);
    EXPECT_EQ(screen->playPosition(), 1.0);
    screen->video()->pageReportedPlaying(true);
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setPlaying(true)");
    EXPECT_TRUE(screen->isPlaying());
}

TEST(SongScreenOpening, CountsInOnlyWhileTheSettingIsOnAndPulsesThePage) {
    SongScreenScene scene;
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);
    screen->practice().beats = {0.5, 1.0, 1.5, 2.0};
    // The hook is fetched once and called before and after the setting changes, which shows that
    // it reads the setting on each call and not when it is installed.
    const auto hook = screen->player()->countIn;

    // No plan means that playback starts without counting in.
    EXPECT_FALSE(hook(0.0));
    screen->settings().setCountIn(true);  // read at each start: no reopening needed
    const auto plan = hook(0.0);
    // The expected bar comes from the same tracker and time map the screen uses, so this checks
    // that the hook passes them on and not the arithmetic itself.
    const auto expected = screen->practice().beatsPerBar(screen->tab()->timeMap(), 0.0);
    ASSERT_TRUE(plan && expected);
    EXPECT_EQ(plan->beats, expected->beats);
    EXPECT_EQ(plan->interval, expected->interval);

    // The arguments are the beat's index and the number of beats. Beat 0 opens the bar and pulses
    // with true, the accent; beat 1 pulses with false.
    screen->player()->onCountInBeat(0, 2);
    screen->player()->onCountInBeat(1, 2);
    EXPECT_EQ(scene.page().runs.mid(scene.page().runs.size() - 2),
              (QStringList{"Melodrasco.pulse(true)", "Melodrasco.pulse(false)"}));
}

TEST(SongScreenOpening, ShowsTheLastViewOrWhatTheSongHas) {
    // A stored view wins over what the song has: tab stays tab even without a tab file. With
    // nothing stored, a song with a tab opens on it and one without opens on chords.
    struct Case {
        std::optional<SongContentMode> lastView;
        bool hasTab;
        SongContentMode expected;
    };
    // Speech transcription is not available here, so the words open as chords.
    for (const Case& c : {Case{SongContentMode::words, true, SongContentMode::chords},
                          Case{SongContentMode::chords, true, SongContentMode::chords},
                          Case{SongContentMode::tab, false, SongContentMode::tab},
                          Case{std::nullopt, true, SongContentMode::tab},
                          Case{std::nullopt, false, SongContentMode::chords}}) {
        SongScreenScene scene;
        test::SeamLog log;
        scene.parts = test::recordingParts(log);
        const Song song = scene.addSong([&](Song& s) {
            s.lastView = c.lastView;
            if (!c.hasTab) s.tabFileName.reset();
        });
        auto screen = scene.open(song.id);
        EXPECT_EQ(screen->contentMode(), c.expected);
        // A restored mode other than tab is a change like any other.
        const bool announced = std::find(log.begin(), log.end(), "layout.contentModeChanged(" +
                                                                    std::string(toString(c.expected)) + ")") != log.end();
        // The screen starts out on the tab, so opening there changes nothing and must not be
        // announced. The chords are announced whether they were restored or picked for lack of a
        // tab.
        EXPECT_EQ(announced, c.expected != SongContentMode::tab);
    }
}

TEST(SongScreenOpening, FollowsTheTabSizeTheSpeedAndTheWindow) {
    SongScreenScene scene;
    const Song song = scene.addSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "v";
    }, {});
    auto screen = scene.open(song.id);

    screen->settings().setTabSize(1.5);
    // The page's scale is 0.9 times the tab size: 1.5 * 0.9 = 1.35, and the default size gives the
    // 0.9 sent on opening.
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setScale(1.35)");
    screen->settings().setTabSize(0.8);
    // 0.8 * 0.9 in double precision is not exactly 0.72. The script carries the number in full, so
    // the expected text has to as well.
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setScale(0.7200000000000001)");
    // 0.75 is exact as a float, so widening it to double adds no stray digits to the script.
    screen->player()->setRate(0.75F);
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.setSpeed(0.75)");

    const qsizetype before = screen->video()->scripts().size();
    screen->scenePhaseChanged(Qt::ApplicationActive);
    // Becoming active must send the video nothing; only leaving the foreground pauses it, and with
    // a single script.
    EXPECT_EQ(screen->video()->scripts().size(), before);
    screen->scenePhaseChanged(Qt::ApplicationInactive);
    EXPECT_EQ(screen->video()->scripts().mid(before), QStringList{"pause()"});
}

TEST(SongScreenOpening, ClosingSavesPracticeStopsThePlayerAndUnloadsTheVideo) {
    SongScreenScene scene;
    test::SeamLog log;
    scene.parts = test::recordingParts(log);
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);
    screen->player()->play(false);
    ASSERT_TRUE(screen->player()->isPlaying());
    // Drops what opening and starting wrote, so the next comparison covers closing alone.
    log.clear();

    screen->songDisappeared();
    // The order is part of the check: practice is saved before the player's stop is announced to
    // the other parts.
    EXPECT_EQ(log, (test::SeamLog{"practice.savePractice()", "practice.playingDidChange(false)",
                                  "tour.checkTourProgress()", "transport.playStateChanged(false)"}));
    EXPECT_FALSE(screen->player()->isPlaying());
    // The video is paused even though this song plays a recording, and its id is cleared
    // afterwards.
    EXPECT_EQ(screen->video()->scripts().last(), "pause()");
    EXPECT_FALSE(screen->video()->videoID());

    // A screen that goes away while open closes its song first.
    auto second = scene.open(song.id);
    log.clear();
    // Destroying the screen runs the closing, which writes to log, so log is declared before the
    // screens and outlives them. This player was not playing, so no stop is announced and only the
    // save is logged.
    second.reset();
    EXPECT_EQ(log, test::SeamLog{"practice.savePractice()"});
}

TEST(SongScreenOpening, FileNamesFromTheRecordBecomePathsOnlyWhenSafe) {
    SongScreenScene scene;
    const Song stored = scene.addSong();
    // The file really exists one level above the song's folder, so a tab that does not load was
    // refused for its name and not because the file was absent.
    test::writeFile(scene.library->root() / "secret.gp5", test::readFile(scene.folderOf(stored) / "tab.gp5"));
    Song song = stored;  // a copy from elsewhere, naming files outside its folder
    song.tabFileName = "../secret.gp5";
    // This path leads out of the song's folder and straight back into it, and is refused all the
    // same: the form of the name decides, not where it ends up.
    song.audioFileName = "../" + stored.id.toString() + "/original.wav";
    // Makes the player turn to the recording, so that the altered audio name is actually used.
    song.stemsReady = false;
    // Opens the altered copy itself; opening by id would fetch the library's record with its
    // proper names.
    auto screen = scene.open(song);

    EXPECT_TRUE(screen->player()->stems().empty());
    EXPECT_FALSE(screen->songDuration());
    for (const QString& script : scene.page().runs) EXPECT_FALSE(script.startsWith("Melodrasco.loadBase64")) << script.toStdString();
}

}  // namespace
}  // namespace harmolade
