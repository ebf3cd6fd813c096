// A video-only song's row, speed list and duration, against the video controller's own reports:
// what the row shows, what it asks the page to do, what reaches the notation page, and what is saved.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/finding/FindSongModel.h"
#include "app/finding/FindSongSheets.h"
#include "app/song/video/SongVideo.h"
#include "app/web/YouTubeVideoController.h"
#include "tests/app/finding/FakeFindSongServices.h"
#include "tests/app/song/SongScreenScene.h"

namespace harmolade {
namespace {

using test::SongScreenScene;

// Leaves the video as the song's only source: the audio file name is emptied, the stems are marked
// not ready and a video ID is set. The tab file name that addSong() gives by default stays unless
// withTab is false. A duration of nullopt means that no video duration has been stored yet.
Song videoSong(SongScreenScene& scene, bool withTab = true, std::optional<double> duration = std::nullopt) {
    return scene.addSong(
        [&](Song& s) {
            s.audioFileName.clear();
            s.youtubeID = "dQw4w9WgXcQ";
            s.stemsReady = false;
            if (!withTab) s.tabFileName.reset();
            s.videoDuration = duration;
        },
        {});
}

// part() and video() dereference the screen, which stays null until open() has run, so a test
// calls open() before it uses either. Reports from the video page are played by calling the
// controller's pageReported methods directly, and the scripts it would run are read back from
// scripts().
class SongVideoTest : public ::testing::Test {
protected:
    // A hook such as scene.adjustEnv has to be set before this call, because the screen is made
    // here.
    void open(bool withTab = true, std::optional<double> duration = std::nullopt) {
        song = videoSong(scene, withTab, duration);
        screen = scene.open(song.id);
        SongScreenScene::settle();
    }
    SongVideo& part() { return *screen->songVideo(); }
    YouTubeVideoController& video() { return *screen->video(); }
    // Gives the notation page's scripts after the first `from` ones. A test notes runs.size() just
    // before a step, so that scripts from loading the page don't count; if nothing has run since,
    // the list is empty.
    QStringList pageRunsSince(qsizetype from) const { return scene.page().runs.mid(from); }

    // The screen is declared after the scene it was opened from, so it is destroyed first.
    SongScreenScene scene;
    Song song;
    std::unique_ptr<SongScreen> screen;
};

TEST_F(SongVideoTest, TheRowShowsTheSpeedButtonForTwoRatesAndTheSyncControlForATab) {
    open();
    EXPECT_FALSE(part().showsSpeedButton());  // [1.0] until the page reports its speeds
    EXPECT_TRUE(part().showsSyncButton());
    video().pageReportedRates({1.0F});
    EXPECT_FALSE(part().showsSpeedButton());
    video().pageReportedRates({0.5F, 1.0F, 1.5F});
    EXPECT_TRUE(part().showsSpeedButton());

    // The song without a tab gets a scene of its own, which leaves the fixture's screen as it was.
    SongScreenScene other;
    auto withoutTab = other.open(videoSong(other, false).id);
    EXPECT_FALSE(withoutTab->songVideo()->showsSyncButton());
}

TEST_F(SongVideoTest, ThePlayButtonRunsThePagesPlayOrPauseAndWaitsForItsReport) {
    open();
    EXPECT_EQ(part().playSymbol(), "play.circle.fill");
    EXPECT_EQ(part().playAccessibleName(), "Play");

    // Clicked while the page is still loading: the play call goes out, the symbol stays.
    part().videoPlayButtonTapped();
    // The player may not exist yet while the page loads, so the script tests for it and for its
    // playVideo before the call.
    EXPECT_EQ(video().scripts().last(), "if (player && player.playVideo) player.playVideo();");
    EXPECT_FALSE(video().isPlaying());
    EXPECT_EQ(part().playSymbol(), "play.circle.fill");

    video().pageReportedPlaying(true);
    EXPECT_EQ(part().playSymbol(), "pause.circle.fill");
    EXPECT_EQ(part().playAccessibleName(), "Pause");
    part().videoPlayButtonTapped();
    EXPECT_EQ(video().scripts().last(), "pause()");
    // No pause has been reported yet, so the state still says playing although pause() has gone
    // out. Only a report moves it.
    EXPECT_TRUE(video().isPlaying());
}

TEST_F(SongVideoTest, TheSpeedButtonShowsTheReportedRate) {
    open();
    struct Case {
        float rate;
        QString text;
        bool lit;
        QString accessibleName;
    };
    // One screen serves all the cases, since each report replaces the rate before it. 0.625 is
    // exact in binary, so 62.5 is a true half and shows the rounding to 63; 0.73 is not exact and
    // must still read 73%.
    const Case cases[] = {
        {1.0F, "100%", false, "Speed 100 percent"},
        {0.75F, "75%", true, "Speed 75 percent"},
        {0.73F, "73%", true, "Speed 73 percent"},
        {0.625F, "63%", true, "Speed 63 percent"},  // halves away from zero
        {1.5F, "150%", true, "Speed 150 percent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        video().pageReportedRate(c.rate);
        const ControlLook look = part().speedLook();
        EXPECT_EQ(look.full.text, c.text);
        EXPECT_EQ(look.full.symbol, "gauge.with.dots.needle.33percent");
        EXPECT_EQ(look.compact.text, c.text);
        // The compact look gives up the gauge and keeps the text.
        EXPECT_EQ(look.compact.symbol, "");
        // The button is lit at every rate here except 1.0, and the tint goes with it.
        EXPECT_EQ(look.full.on, c.lit);
        EXPECT_EQ(look.tint, c.lit ? "mark" : "");
        EXPECT_EQ(look.accessibleName, c.accessibleName);
    }
}

TEST_F(SongVideoTest, TheSpeedListOffersElevenSpeedsAndChecksOnlyAnExactMatch) {
    open();
    // Reads speedRows() afresh on each call, so the result follows the latest report, and it would
    // show a second checked row if there were one.
    const auto checked = [this] {
        QStringList texts;
        for (const auto& row : part().speedRows())
            if (row.toMap().value("checked").toBool()) texts << row.toMap().value("text").toString();
        return texts;
    };
    const QVariantList rows = part().speedRows();
    // From 100% down to 50% in steps of 5 makes 50 / 5 + 1 = 11 rows.
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.front().toMap().value("text"), "100%");
    EXPECT_EQ(rows[1].toMap().value("text"), "95%");
    EXPECT_EQ(rows.back().toMap().value("text"), "50%");
    EXPECT_EQ(checked(), QStringList{"100%"});
    video().pageReportedRate(0.75F);
    EXPECT_EQ(checked(), QStringList{"75%"});
    video().pageReportedRate(0.73F);
    // 73% lies between the rows for 75% and 70%. No row is checked then, not even the nearest.
    EXPECT_TRUE(checked().isEmpty());
}

TEST_F(SongVideoTest, ChoosingASpeedAsksThePageAndClosesTheListWithoutAReport) {
    open();
    part().videoSpeedButtonTapped();
    EXPECT_TRUE(part().showingVideoSpeeds());
    // Counted after the list is open, so that only what setVideoRate() causes would show up.
    const qsizetype runs = scene.page().runs.size();
    part().setVideoRate(0.55F);
    EXPECT_EQ(video().scripts().last(), "setRate(0.55)");
    EXPECT_FALSE(part().showingVideoSpeeds());
    EXPECT_EQ(video().rate(), 1.0F);  // until the page says so
    // The new speed went to the video page alone. The notation page hears of it once the video
    // page reports it.
    EXPECT_TRUE(pageRunsSince(runs).isEmpty());
    part().setVideoRate(1.0F);
    // A whole rate keeps its decimal in the script: 1.0, not 1.
    EXPECT_EQ(video().scripts().last(), "setRate(1.0)");
}

TEST_F(SongVideoTest, TheListIsAsHighAsItsRowsWithinTheRoomAboveTheButton) {
    struct Case {
        double bottom, top, measured, height;
    };
    // The cases agree with a room of top - bottom - 24 that is never taken as less than 120, and a
    // height that is the smaller of room and content. Case one: 400 - 0 - 24 = 376, under the
    // content's 500. Case two: 380 - 300 - 24 = 56, raised to 120. Case three: the room is 976, so
    // the content's 300 wins.
    const Case cases[] = {
        {0, 400, 500, 376},   // room 376 under content 500
        {300, 380, 500, 120}, // little room: never below 120
        {0, 1000, 300, 300},  // a tall window: the content's height
        {0, 400, std::numeric_limits<double>::max(), 376},  // not measured yet: the room
    };
    for (const auto& c : cases)
        EXPECT_EQ(SongVideo::speedListHeight(c.bottom, c.top, c.measured), c.height)
            << c.bottom << " " << c.top << " " << c.measured;

    open();
    // The measured height starts at the largest double, so the room decides until the list has
    // been measured. Starting at 0 would give the smaller-of-two choice a height of nothing.
    EXPECT_EQ(part().videoSpeedsHeight(), std::numeric_limits<double>::max());
    part().setVideoBottom(0);
    part().setVideoSpeedTop(400);
    EXPECT_EQ(part().speedListHeight(), 376);
    part().setVideoSpeedsHeight(300);
    EXPECT_EQ(part().speedListHeight(), 300);
}

TEST_F(SongVideoTest, TheNotationPageFollowsEveryReportedSpeedButNotTheFirst) {
    open();
    const qsizetype runs = scene.page().runs.size();
    video().pageReportedRate(1.0F);  // the speed it starts with is no change
    EXPECT_TRUE(pageRunsSince(runs).isEmpty());
    video().pageReportedRate(0.75F);
    video().pageReportedRate(1.0F);
    // Going back to 1.0 is sent as well, because it differs from the 0.75 before it. Only a report
    // equal to the current rate is left out.
    EXPECT_EQ(pageRunsSince(runs), (QStringList{"Melodrasco.setSpeed(0.75)", "Melodrasco.setSpeed(1.0)"}));
}

TEST_F(SongVideoTest, AReportedDurationIsSavedOnlyWhenItIsNewOrDiffers) {
    struct Case {
        std::optional<double> stored;
        double reported;
        std::optional<double> saved;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With 200 stored, 200.005 is 0.005 away and is dropped, while 200.02 is 0.02 away and
    // replaces it. Infinity differs from 200 by more than 0.01, so the difference alone would let
    // it through; it has to be turned away before the comparison.
    const Case cases[] = {
        {std::nullopt, 200.0, 200.0},
        {200.0, 200.005, 200.0},  // within 0.01 s: nothing saved
        {200.0, 200.02, 200.02},
        {200.0, 150.0, 150.0},
        {std::nullopt, nan, std::nullopt},  // what the page reports is checked first
        {std::nullopt, -5.0, std::nullopt},
        {std::nullopt, 0.0, std::nullopt},
        {200.0, std::numeric_limits<double>::infinity(), 200.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        // Each case has its own scene, so a duration saved by one can't be taken for the stored
        // value of the next.
        SongScreenScene each;
        const Song s = videoSong(each, true, c.stored);
        auto opened = each.open(s.id);
        SongScreenScene::settle();
        opened->songVideo()->videoDurationKnown(c.reported);
        // Read back from the scene's store and not from the open screen, which shows what was
        // really saved.
        EXPECT_EQ(each.stored(s.id).videoDuration, c.saved);
    }
}

TEST_F(SongVideoTest, ASongWithARecordingKeepsNoVideoDuration) {
    // addSong() is called without changes here, so the audio file name that videoSong() empties is
    // kept.
    const Song s = scene.addSong();
    screen = scene.open(s.id);
    SongScreenScene::settle();
    screen->songVideo()->videoDurationKnown(200.0);
    EXPECT_FALSE(scene.stored(s.id).videoDuration);
}

TEST_F(SongVideoTest, FindYourCopyOpensTheFindSheetForThisSong) {
    test::TemporaryFolder temporary;
    auto services = std::make_shared<test::FakeFindSongServices>(temporary.path());
    FindSongSheets sheets(services, scene.scheduler);
    scene.adjustEnv = [&](SongScreenEnv& env) { env.findSongs = &sheets; };
    open();
    // The library can be filled only now, since the song gets its ID inside open(). It holds the
    // stored copy of the very song whose sheet is opened.
    services->library = {scene.stored(song.id)};

    part().findYourCopy();
    EXPECT_TRUE(part().findingCopy());
    QObject owner;
    // The cast gives null for any other type as well, so the check below covers both a missing
    // model and a wrong one.
    auto* model = qobject_cast<FindSongModel*>(part().makeFindCopyModel(&owner));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->replacing());
    EXPECT_EQ(model->title(), "Find your copy");

    // Without the application's sheets there is nothing to open.
    SongScreenScene bare;
    auto plain = bare.open(videoSong(bare).id);
    EXPECT_EQ(plain->songVideo()->makeFindCopyModel(&owner), nullptr);
}

}  // namespace
}  // namespace harmolade
