// The transport's actions on the real player (offline output) and the recording video stand-in:
// speed and pitch steps, seeking, the short preview, the switch between stems and recording, solos
// and mutes, the page's play state, the part's track and the album from the tab, and the sheets.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/SpeedTrainerSheet.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/TunerSheet.h"
#include "app/playback/engine/AudioEngine.h"
#include "app/playback/engine/OfflineOutput.h"
#include "app/playback/engine/StemNode.h"
#include "app/song/SongSettings.h"
#include "app/practice/Instrument.h"
#include "app/song/transport/SongTransport.h"
#include "app/web/YouTubeVideoController.h"
#include "core/JsonCoding.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

using namespace std::chrono_literals;
using Loop = StemPlayer::LoopRange;
// NaN compares false with every number, itself included, so a range check built from comparisons
// can let it through; the seeking test feeds it to each way in.
constexpr double kNotATime = std::numeric_limits<double>::quiet_NaN();

// Each loaded stem's volume as the graph plays it.
std::map<std::string, float> heard(const StemPlayer& player) {
    // The map sorts by stem id, so the tests can compare whole mixes without caring in which order
    // the player loaded the stems.
    std::map<std::string, float> volumes;
    for (const auto& stem : player.stems()) volumes[stem.id] = stem.node->volume();
    return volumes;
}

// Each test opens its song through one of the helpers before it touches transport(), player() or
// video(), which all dereference the screen. A test may open a second song: the new screen then
// replaces the old one, and references taken from the old one are dead.
class TransportActions : public ::testing::Test {
protected:
    SongScreen& openSong(const std::function<void(Song&)>& adjust = {}) {
        song = scene.addLongSong(adjust);
        screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
        // Scripts sent while the song opened are dropped here, so a test that reads new scripts
        // later sees only what its own actions caused.
        scene.newScripts();
        return *screen;
    }
    // A song whose recording went missing from its folder: its player holds nothing.
    SongScreen& openSongWithoutRecording() {
        // Clearing the flag is not enough to empty the player: with the file still there the
        // recording loads as the single stem "original", as a later test shows. So the file is
        // removed too, before the screen opens.
        song = scene.addLongSong([](Song& s) { s.stemsReady = false; });
        std::filesystem::remove(scene.folderOf(song) / song.audioFileName);
        screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
        return *screen;
    }
    SongScreen& openVideoSong() {
        // With no audio file and no stems the player stays empty, and the transport's actions go
        // to the video's page instead.
        return openSong([](Song& s) {
            s.audioFileName.clear();
            s.youtubeID = "dQw4w9WgXcQ";
            s.stemsReady = false;
        });
    }
    SongTransport& transport() { return *screen->transport(); }
    StemPlayer& player() { return *screen->player(); }
    YouTubeVideoController& video() { return *screen->video(); }
    // Gives the latest script only, or an empty string when none was sent. It cannot tell a
    // repeated script from an old one; where that matters the tests compare the number of scripts.
    QString lastVideoScript() { return video().scripts().isEmpty() ? QString() : video().scripts().last(); }

    test::TransportScene scene;
    Song song;
    // Declared last so that it is destroyed first, while the scene it was opened from still
    // exists.
    std::unique_ptr<SongScreen> screen;
};

TEST_F(TransportActions, SpeedStepsStayOnTheFivePercentGridBetweenHalfAndFullSpeed) {
    openSong();
    struct Case {
        float rate;
        int step;
        float result;
    };
    // A speed off the grid goes to the nearest grid point before it steps: 0.73 counts as 0.75 and
    // rises to 0.8, while 0.62 counts as 0.6 and rises to 0.65. At the ends the step is held: 0.52
    // counts as 0.5 and stays there going down. The results are compared exactly, so the rate must
    // be the same float as the literal, with no rounding error left from adding steps.
    const Case cases[] = {{0.73F, +1, 0.8F}, {0.96F, +1, 1.0F}, {1.0F, +1, 1.0F}, {0.5F, -1, 0.5F},
                          {0.52F, -1, 0.5F}, {0.75F, -1, 0.7F}, {0.62F, +1, 0.65F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        player().setRate(c.rate);
        transport().stepSpeed(c.step);
        EXPECT_EQ(player().rate(), c.result);
    }
    // setSpeed takes a percentage, where the player's own rate is a fraction: 75 becomes 0.75.
    transport().setSpeed(75);
    EXPECT_EQ(player().rate(), 0.75F);

    struct PitchCase {
        int semitones;
        int step;
        int result;
    };
    // Pitch moves by whole semitones and stops at six either way, so a step up from 6 or down from
    // -6 changes nothing.
    for (const auto& c : {PitchCase{0, +1, 1}, PitchCase{6, +1, 6}, PitchCase{-6, -1, -6}, PitchCase{-2, -1, -3}}) {
        SCOPED_TRACE(c.semitones);
        transport().setSemitones(c.semitones);
        transport().stepSemitones(c.step);
        EXPECT_EQ(player().semitones(), c.result);
    }
}

TEST_F(TransportActions, AVideoSongStepsAlongTheRatesItsPlayerOffersAndOnlyThose) {
    openVideoSong();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> rates;
        float rate;
        int step;
        QString script;  // empty: nothing sent
    };
    // A step goes to the neighbour of the current rate in the reported list, not by a fixed
    // amount: from 1.0 down is 0.5. There is nowhere to go past the end of the list, from a rate
    // that is not in it, or to a neighbour that is NaN, and then no script may be sent.
    const Case cases[] = {
        {"up from 1.0", {0.5F, 1.0F, 1.25F}, 1.0F, +1, QStringLiteral("setRate(1.25)")},
        {"down from 1.0", {0.5F, 1.0F, 1.25F}, 1.0F, -1, QStringLiteral("setRate(0.5)")},
        {"up from the last", {0.5F, 1.0F, 1.25F}, 1.25F, +1, {}},
        {"a rate not offered", {0.5F, 1.0F, 1.25F}, 0.8F, +1, {}},
        {"a rate that is not a number next", {1.0F, nan}, 1.0F, +1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        video().pageReportedRates(c.rates);
        video().pageReportedRate(c.rate);
        // Counted after the page's reports and before the step, so that only the step's own script
        // can change the number.
        const auto before = video().scripts().size();
        transport().stepSpeed(c.step);
        if (c.script.isEmpty())
            EXPECT_EQ(video().scripts().size(), before);
        else
            EXPECT_EQ(lastVideoScript(), c.script);
    }
    EXPECT_EQ(player().rate(), 1.0F) << "the empty player keeps its speed";
}

TEST_F(TransportActions, PlayAndPauseOfAVideoSongGoToItsPage) {
    openVideoSong();
    transport().playPause();
    EXPECT_EQ(lastVideoScript(), QStringLiteral("if (player && player.playVideo) player.playVideo();"));
    // The press itself does not stand for playing; the page reports it, and the next press then
    // sends the pause.
    video().pageReportedPlaying(true);
    transport().playPause();
    EXPECT_EQ(lastVideoScript(), QStringLiteral("pause()"));
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(TransportActions, SeekingByTabOrRecordingTime) {
    openSong();
    // Starting away from zero makes the 0.0 below proof of a move. In this scene the tab runs half
    // a second ahead of the recording, so tab time 0.2 is -0.3 in the recording and is held at the
    // start, while 10.5 becomes 10.0.
    player().seek(5);
    transport().seekToTabTime(0.2);  // recording time -0.3
    EXPECT_EQ(player().currentTime(), 0.0);
    transport().seekToTabTime(10.5);
    EXPECT_EQ(player().currentTime(), 10.0);
    transport().seekToTabTime(kNotATime);
    transport().seekToAudioTime(kNotATime);
    transport().seekRequested(kNotATime);
    EXPECT_EQ(player().currentTime(), 10.0) << "a time that is not a number moves nothing";
    transport().seekToAudioTime(20.0);
    EXPECT_EQ(player().currentTime(), 20.0);
    // With a recording loaded the player takes every seek, and the video's page must not be told
    // as well.
    EXPECT_TRUE(video().scripts().isEmpty());
}

TEST_F(TransportActions, AVideoSongSeeksInItsPageAndShowsTheTimeAtOnce) {
    openVideoSong();
    transport().seekToTabTime(3.5);
    EXPECT_EQ(lastVideoScript(), QStringLiteral("seek(3.0)"));
    // The page has not answered yet: the controller's time and its clock take the new position as
    // soon as the seek is sent, so the display need not wait for a report.
    EXPECT_EQ(video().currentTime(), 3.0);
    EXPECT_EQ(video().clock()->time(), 3.0);

    transport().seekToAudioTime(-2);
    EXPECT_EQ(lastVideoScript(), QStringLiteral("seek(0.0)"));
    EXPECT_EQ(video().currentTime(), 0.0);

    // The page asks to play from a time: with no stems loaded the video moves.
    scene.page().post(R"({"type":"seek","timeMs":12500})");
    // The page's request is in milliseconds of tab time: 12500 is 12.5 s, less the half second
    // gives 12.0 in the recording.
    EXPECT_EQ(lastVideoScript(), QStringLiteral("seek(12.0)"));
    EXPECT_EQ(video().clock()->time(), 12.0);
}

TEST_F(TransportActions, ARecordingTimeNeedsARecordingAndThePageSeeksTheRecordingAlone) {
    openSongWithoutRecording();
    // The checks below mean something only if the player really is empty, so the test stops here
    // if a recording was loaded after all.
    ASSERT_EQ(player().duration(), 0.0);
    transport().seekToAudioTime(3.0);
    EXPECT_EQ(player().currentTime(), 0.0);
    EXPECT_TRUE(video().scripts().isEmpty());

    // The recording alone is one stem, "original": the page's request moves the player.
    openSong([](Song& s) { s.stemsReady = false; });
    ASSERT_EQ(player().stemNames(), std::vector<std::string>{"original"});
    scene.page().post(R"({"type":"seek","timeMs":4500})");
    // 4500 ms of tab time is 4.5 s, which is 4.0 s in the recording.
    EXPECT_EQ(player().currentTime(), 4.0);
    EXPECT_TRUE(video().scripts().isEmpty());
}

TEST_F(TransportActions, APreviewStartsASecondBeforeTheNoteAndStopsAfterTwoAndAHalfSecondsOfSong) {
    openSong();
    // A note 0.4 s into the recording: the preview starts at the very beginning.
    transport().playFrom(0.9);
    // Tab time 0.9 is 0.4 in the recording, and a second before that would be -0.6, so the start
    // is held at 0.0.
    EXPECT_EQ(player().currentTime(), 0.0);
    EXPECT_TRUE(player().isPlaying());
    player().pause();

    // At half speed the stop comes after 5 s, where the preview should be by then.
    player().setRate(0.5F);
    transport().playFrom(10.5);  // recording time 10.0, starts at 9.0
    EXPECT_EQ(player().currentTime(), 9.0);
    player().seek(11.5);  // where playing on has brought it
    // A preview covers 2.5 s of song, which takes 2.5 / 0.5 = 5 s of real time at half speed.
    // Stopping one millisecond short and then going on pins the stop to exactly 5000 ms.
    scene.scheduler.advance(4999ms);
    EXPECT_TRUE(player().isPlaying());
    scene.scheduler.advance(1ms);
    EXPECT_FALSE(player().isPlaying());

    // A player the user moved elsewhere plays on.
    transport().playFrom(10.5);
    // The stop belonging to this preview expects the player near 11.5. Finding it at 20.0, it must
    // leave the playback alone.
    player().seek(20.0);
    scene.scheduler.advance(5s);
    EXPECT_TRUE(player().isPlaying());

    // A paused one stays as it is.
    transport().playFrom(10.5);
    player().pause();
    // Remembered so that the late stop can be seen neither to restart the player nor to move it.
    const double pausedAt = player().currentTime();
    scene.scheduler.advance(5s);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(player().currentTime(), pausedAt);

    // Each stop checks only its own preview: the second is where it should be, the first is not.
    player().setRate(1.0F);
    transport().playFrom(10.5);  // starts at 9.0, due at 11.5 after 2.5 s
    // On a clock starting here, the first stop is due at 2.5 s and the second at 1.5 + 2.5 = 4 s.
    // The advances of 1000 ms and 1500 ms below land on those two moments, and the seeks put the
    // player where the second preview would be by then.
    scene.scheduler.advance(1500ms);
    transport().playFrom(20.5);  // starts at 19.0, due at 21.5 after 2.5 s
    player().seek(20.5);
    scene.scheduler.advance(1000ms);
    EXPECT_TRUE(player().isPlaying()) << "the first preview's stop finds the player far from 11.5";
    player().seek(21.5);
    scene.scheduler.advance(1500ms);
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(TransportActions, StemsAndOriginalKeepThePositionTheLoopAndPlayOnWithoutACountIn) {
    openSong();
    screen->settings().setCountIn(true);
    // The setting together with known beats is what makes an ordinary press of play count in, as
    // the test of the page's play state shows. Both are set here so that the missing count-in
    // after each switch is due to the switch itself.
    screen->practice().beats = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    player().setLoop(Loop{40.0, 44.0});
    player().seek(42.0);
    player().play(false);

    transport().setPreferOriginal(true);
    EXPECT_TRUE(transport().preferOriginal());
    EXPECT_EQ(player().stemNames(), std::vector<std::string>{"original"});
    // Switching loads another set of stems into the player, so the loop, the position and the
    // playing state have to be carried across. They are checked after each direction, since either
    // one could lose them.
    EXPECT_EQ(player().loop(), (Loop{40.0, 44.0}));
    EXPECT_EQ(player().currentTime(), 42.0);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_FALSE(player().isCountingIn());

    transport().setPreferOriginal(false);
    EXPECT_EQ(player().stemNames(), (std::vector<std::string>{"bass", "drums", "other", "vocals"}));
    EXPECT_EQ(player().loop(), (Loop{40.0, 44.0}));
    EXPECT_EQ(player().currentTime(), 42.0);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_FALSE(player().isCountingIn());
}

TEST_F(TransportActions, SoloAndMuteAndASoloThatWaitsWhileTheRecordingPlays) {
    openSong();
    transport().toggleMute(QStringLiteral("bass"));
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"bass", 0}, {"drums", 1}, {"other", 1}, {"vocals", 1}}));

    transport().toggleSolo(QStringLiteral("bass"));
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"bass", 1}, {"drums", 0}, {"other", 0}, {"vocals", 0}}))
        << "a soloed stem sounds even when muted";
    // Only one stem is soloed at a time: drums take the solo over from bass, which falls silent
    // again. Pressing the same solo a second time ends it, and the mute on bass, kept apart from
    // the solo all along, shows once more.
    transport().toggleSolo(QStringLiteral("drums"));
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"bass", 0}, {"drums", 1}, {"other", 0}, {"vocals", 0}}));
    transport().toggleSolo(QStringLiteral("drums"));
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"bass", 0}, {"drums", 1}, {"other", 1}, {"vocals", 1}}))
        << "the solo ended: the mute applies again";

    transport().toggleSolo(QStringLiteral("vocals"));
    transport().setPreferOriginal(true);
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"original", 1}})) << "the recording plays aloud";
    // The solo is remembered by the transport while "original" is the only stem loaded. Applied to
    // the player at that moment it would silence the recording, because no loaded stem has that
    // name.
    EXPECT_EQ(transport().soloed(), "vocals");
    transport().setPreferOriginal(false);
    EXPECT_EQ(player().soloed(), "vocals");
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"bass", 0}, {"drums", 0}, {"other", 0}, {"vocals", 1}}));

    // A solo changed while the recording plays waits for the stems as well.
    transport().setPreferOriginal(true);
    transport().toggleSolo(QStringLiteral("other"));
    EXPECT_EQ(heard(player()), (std::map<std::string, float>{{"original", 1}}));
    transport().setPreferOriginal(false);
    EXPECT_EQ(player().soloed(), "other");

    // The part's stem: a guitarist with four stems plays "other".
    transport().toggleMutePart();
    // Bass is still muted from the start of the test, so this asks about "other" alone and does
    // not compare the whole set.
    EXPECT_TRUE(player().muted().contains("other"));
    transport().toggleMutePart();
    EXPECT_FALSE(player().muted().contains("other"));
}

TEST_F(TransportActions, TheMixButtonOfCollapsedControlsExpandsThemWithTheMix) {
    openSong();
    transport().mixButtonTapped();
    EXPECT_TRUE(transport().showingMix());
    transport().mixButtonTapped();
    EXPECT_FALSE(transport().showingMix());

    // With the mix already marked as showing, a plain toggle would hide it. Under collapsed
    // controls the button must expand them and leave the mix on.
    transport().setShowingMix(true);
    screen->setPlayerControlsCollapsed(true);
    transport().mixButtonTapped();
    EXPECT_FALSE(screen->playerControlsCollapsed());
    EXPECT_TRUE(transport().showingMix()) << "expanding always shows the mix";

    transport().mixWidthChanged(900);
    EXPECT_EQ(transport().mixWidth(), 900);
}

TEST_F(TransportActions, ThePageFollowsPlayingOnlyAfterTheCountIn) {
    openSong();
    transport().playButtonTapped();
    // Each call to newScripts gives what was sent since the one before, so every expectation here
    // covers a single press.
    EXPECT_EQ(scene.newScripts().filter(QStringLiteral("setPlaying")),
              QStringList{QStringLiteral("Melodrasco.setPlaying(true)")});
    transport().playButtonTapped();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(scene.newScripts().filter(QStringLiteral("setPlaying")),
              QStringList{QStringLiteral("Melodrasco.setPlaying(false)")});

    screen->settings().setCountIn(true);
    screen->practice().beats = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    transport().playButtonTapped();
    ASSERT_TRUE(player().isCountingIn());
    // During the count-in the player is not yet playing the song, and the page is told so, twice.
    // The exact list also catches a premature setPlaying(true), which would set the tab's cursor
    // moving ahead of the music.
    EXPECT_EQ(scene.newScripts().filter(QStringLiteral("setPlaying")),
              (QStringList{QStringLiteral("Melodrasco.setPlaying(false)"), QStringLiteral("Melodrasco.setPlaying(false)")}));
    // Runs the scheduled work to its end, which finishes the count-in; only now may the page hear
    // that the song plays.
    scene.scheduler.runAll();
    EXPECT_FALSE(player().isCountingIn());
    EXPECT_EQ(scene.newScripts().filter(QStringLiteral("setPlaying")),
              QStringList{QStringLiteral("Melodrasco.setPlaying(true)")});
}

TEST_F(TransportActions, RestartingFromTheTopAndPlayAndPauseNeedARecording) {
    openSong();
    player().seek(30);
    transport().restartFromTop();
    EXPECT_EQ(player().currentTime(), 0.0);
    EXPECT_TRUE(player().isPlaying());
    transport().playPause();
    EXPECT_FALSE(player().isPlaying());
    transport().playPause();
    EXPECT_TRUE(player().isPlaying());

    // From here on there is neither a recording nor a running video: play and restart must leave
    // the player stopped and send nothing to the video's page.
    openSongWithoutRecording();
    transport().playPause();
    transport().restartFromTop();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(video().scripts().isEmpty());
}

TEST_F(TransportActions, TheTracksOfANewTabChooseThePartsTrackOnce) {
    const char* loaded = R"({"type":"loaded","album":"","tracks":[
        {"index":0,"name":"Rhythm Guitar","tuning":[64,59,55,50,45,40],"program":29},
        {"index":1,"name":"Bass","tuning":[43,38,33,28]}]})";
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("bass"));

    struct Case {
        const char* what;
        bool inLibrary;
        std::optional<std::vector<int>> visible;
        QStringList scripts;
        std::optional<std::vector<int>> stored;
    };
    // No value means that the user never chose tracks, and the bass player gets track 1, which is
    // also saved. An empty list is a choice to show none, so nothing is sent and it stays as
    // stored. A song outside the library still gets its track shown, but has no stored entry to
    // update.
    const Case cases[] = {
        {"no choice made yet", true, std::nullopt, {QStringLiteral("Melodrasco.showTracks([1])")}, std::vector<int>{1}},
        {"not in the library", false, std::nullopt, {QStringLiteral("Melodrasco.showTracks([1])")}, std::nullopt},
        {"an empty choice is a choice", true, std::vector<int>{}, {}, std::vector<int>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Song s = scene.addLongSong([&](Song& x) { x.visibleTracks = c.visible; });
        // A fresh id matches no library entry, which is why this case opens the song by value and
        // skips the look into the store.
        if (!c.inLibrary) s.id = Uuid::random();
        screen = scene.open(s);
        scene.newScripts();
        scene.page().post(loaded);
        EXPECT_EQ(scene.newScripts().filter(QStringLiteral("showTracks")), c.scripts);
        // The choice reaches the store later than the script reaches the page, so pending work has
        // to finish before the stored song is read.
        test::SongScreenScene::settle();
        if (c.inLibrary) {
            EXPECT_EQ(scene.stored(s.id).visibleTracks, c.stored);
        }
    }
}

TEST_F(TransportActions, AGuitaristWithoutAStyleGetsNoTrack) {
    // "Guitar" alone does not say which guitar part to show, so no track is picked even though the
    // tab has just one. Once the style is set to lead and the song is opened anew, the same tab
    // gives track 0.
    scene.settings.setValue(keys::playerInstrument, QStringLiteral("guitar"));
    openSong();
    scene.page().post(R"({"type":"loaded","tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
    EXPECT_TRUE(scene.newScripts().filter(QStringLiteral("showTracks")).isEmpty());
    scene.settings.setValue(keys::playerGuitarStyle, QStringLiteral("lead"));
    openSong();
    scene.page().post(R"({"type":"loaded","tracks":[{"index":0,"name":"Guitar","tuning":[64,59,55,50,45,40]}]})");
    EXPECT_EQ(scene.newScripts().filter(QStringLiteral("showTracks")), QStringList{QStringLiteral("Melodrasco.showTracks([0])")});
}

TEST_F(TransportActions, TheTabsAlbumFillsAnEmptyAlbumTrimmedUnlessTheUserEditedIt) {
    struct Case {
        const char* what;
        std::string tabAlbum;
        std::optional<std::string> album;
        bool edited;
        std::optional<std::string> stored;
    };
    // The tab's album is used only if, once trimmed, something is left of it, the song has none,
    // and the user has not edited the field. The edited mark is what tells an album removed on
    // purpose from one that was never filled in.
    const Case cases[] = {
        {"blanks and a line break around it", "  Live at X\n", std::nullopt, false, "Live at X"},
        {"the song has an album", "Live at X", "Studio", false, "Studio"},
        {"the user edited the album away", "Live at X", std::nullopt, true, std::nullopt},
        {"only blanks", " \t\n", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Song s = scene.addLongSong([&](Song& x) {
            x.album = c.album;
            if (c.edited) x.editedFields = std::set<std::string>{"album"};
        });
        screen = scene.open(s.id);
        // Built as JSON and not pasted into a string, so that the tabs and line breaks in the
        // album are escaped properly.
        json::Json message = {{"type", "loaded"}, {"album", c.tabAlbum}};
        message["tracks"] = json::Json::parse(R"([{"index":0}])");
        scene.page().post(message.dump());
        test::SongScreenScene::settle();
        EXPECT_EQ(scene.stored(s.id).album, c.stored);
    }
}

TEST_F(TransportActions, ALongPressOpensTheTrainerOnlyAndTheNextClickTheList) {
    openSong();
    transport().speedButtonLongPressed();
    EXPECT_TRUE(transport().showingTrainer());
    EXPECT_TRUE(transport().speedLongPressed());
    EXPECT_FALSE(transport().showingSpeeds());
    EXPECT_EQ(scene.analytics.events().back(), "speed_trainer_opened");

    // Closing the trainer also clears the long-press mark, leaving the next click to open the list
    // of speeds.
    transport().setShowingTrainer(false);  // Escape, Done or the window's close button
    EXPECT_FALSE(transport().speedLongPressed());
    transport().speedButtonTapped();
    EXPECT_TRUE(transport().showingSpeeds());

    transport().chooseSpeed(0.75F);
    EXPECT_EQ(player().rate(), 0.75F);
    EXPECT_FALSE(transport().showingSpeeds());

    // A click after a long press whose trainer is still open is a click all the same.
    transport().speedButtonLongPressed();
    transport().speedButtonTapped();
    EXPECT_TRUE(transport().showingSpeeds());
    // A click clears the mark even while the trainer is open, so it cannot linger and affect a
    // later click.
    EXPECT_FALSE(transport().speedLongPressed());
}

TEST_F(TransportActions, TheTrainerSheetShowsThePlayersSpeedAndWhetherItLoops) {
    openSong();
    SpeedTrainerSheet& sheet = *transport().trainerSheet();
    EXPECT_EQ(sheet.currentRate(), 1.0);
    EXPECT_FALSE(sheet.isLooping());
    // The sheet was fetched before these changes and must still show them: it follows the player
    // and keeps no copy of the speed or the loop from its opening.
    player().setRate(0.75F);
    player().setLoop(Loop{1, 3});
    EXPECT_EQ(sheet.currentRate(), 0.75);
    EXPECT_TRUE(sheet.isLooping());
    sheet.setOn(true);
    EXPECT_TRUE(screen->settings().trainerOn()) << "the sheet works on the trainer.* settings";
}

TEST_F(TransportActions, TheTunerPausesPlaybackKeepsTheTranspositionAndGetsANewEngineEachTime) {
    openSong();
    transport().setSemitones(2);
    player().play(false);
    transport().openTuner();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(player().semitones(), 2);
    EXPECT_TRUE(transport().showingTuner());
    EXPECT_EQ(scene.analytics.events().back(), "tuner_opened");
    ASSERT_NE(transport().tunerSheet(), nullptr);
    // Standard guitar tuning is 40, 45, 50, 55, 59, 64 in MIDI notes; the transposition of 2
    // raises each string, giving 42 to 66.
    EXPECT_EQ(transport().tunerSheet()->strings(), (std::vector<int>{42, 47, 52, 57, 61, 66}));
    EXPECT_EQ(scene.tunerEnginesMade, 1);

    // A tapped string sounds through the player's audition, on the click output.
    auto& output = static_cast<audio::OfflineOutput&>(player().engine().driver());
    (void)output.render(4096);
    emit transport().tunerSheet()->referenceRequested(40);
    const std::vector<float> sound = output.render(4096);
    // One sample above the threshold is enough to show that a tone sounds; silence or tiny
    // rounding residue stays below it.
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](float x) { return std::abs(x) > 1e-3F; }));

    transport().setShowingTuner(false);
    // Closing the tuner does away with its sheet, so a pointer to it must not be kept. Opening it
    // again makes a second engine, and the count rises to 2.
    EXPECT_EQ(transport().tunerSheet(), nullptr);
    transport().openTuner();
    EXPECT_EQ(scene.tunerEnginesMade, 2);
}

}  // namespace
}  // namespace harmolade
