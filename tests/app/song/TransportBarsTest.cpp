// The transport's bars and loops: which bars a time or a span lies in, which pass of a repeated bar a
// loop takes, selecting and clearing loops from the screen and from the page, the current bar and
// the jump back to a bar's start. Tab time is recording time + 0.5 throughout.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <QStringList>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/transport/SongTransport.h"
#include "app/web/YouTubeVideoController.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

using Loop = StemPlayer::LoopRange;
// Has to equal the fixture song's tabOffset. Subtracting 0.5 from the whole and half seconds used
// here is exact in binary, so the loops below can be compared for plain equality.
constexpr double kOffset = 0.5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double audio(double tabTime) { return tabTime - kOffset; }

class TransportBars : public ::testing::Test {
protected:
    // Has to run before transport() or player(), which dereference the screen; the video test
    // opens its own. Scripts run while opening are read and dropped, so a later newScripts()
    // starts with what the test itself caused.
    void openSong(std::vector<PlayedBar> bars = test::TransportScene::repeatedBars()) {
        screen = scene.openWithBars(scene.addLongSong(), std::move(bars));
        scene.newScripts();
    }
    SongTransport& transport() { return *screen->transport(); }
    StemPlayer& player() { return *screen->player(); }

    test::TransportScene scene;
    // Declared after the scene and so destroyed before it.
    std::unique_ptr<SongScreen> screen;
};

TEST_F(TransportBars, TheBarsOfATimeOrASpan) {
    openSong();
    struct Case {
        const char* what;
        double from;  // tab times
        double to;
        std::optional<BarRange> bars;
    };
    // The bar line at 4.0 shows the tolerance: 3.995, 5 ms short of it, already counts as bar 2,
    // whereas 3.97, 30 ms short, counts as no bar. The span from 12.5 to 13.5 lies within the
    // played bar from 12 to 14, so the answer is bar 4 alone.
    const Case cases[] = {
        {"1 s into a bar", 3.0, 3.0, BarRange{1, 1}},
        {"0.03 s before a bar line", 3.97, 3.97, std::nullopt},
        {"0.005 s before a bar line", 3.995, 3.995, BarRange{2, 2}},
        {"a span over three bars", 3.0, 8.0, BarRange{1, 3}},
        {"a span touching its neighbours by less than 0.05 s", 2.02, 5.98, BarRange{1, 2}},
        {"the second pass of bar 4 lies among 4 and 5", 12.5, 13.5, BarRange{4, 4}},
        {"after the last bar", 30.0, 30.0, std::nullopt},
        {"not a number", kNaN, kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(transport().bars(audio(c.from), audio(c.to)), c.bars);
    }

    // The transport has to read the tracker's bars anew on each call: emptying them changes its
    // answer with no other notice.
    screen->practice().bars.clear();
    EXPECT_EQ(transport().bars(audio(3.0), audio(3.0)), std::nullopt) << "no bars known yet";
}

TEST_F(TransportBars, ALoopOfRepeatedBarsTakesThePassNearestThePosition) {
    openSong();
    struct Case {
        const char* what;
        double position;  // tab time
        int first;
        int last;
        std::optional<Loop> loop;  // tab times
    };
    // Bar 4 starts at 8 and 12, bar 5 ends at 12 and 16. From 13 the start at 12 is nearer, and
    // the bar 5 that follows it ends at 16. At 10 both starts are 2 s away and the earlier wins.
    // When the last bar does not follow the chosen pass, the first bar loops alone: 6 to 2 gives
    // 16 to 18.
    const Case cases[] = {
        {"in the second pass", 13.0, 4, 5, Loop{12, 16}},
        {"exactly halfway between the two starts of bar 4", 10.0, 4, 5, Loop{8, 12}},
        {"a last bar not found from the first on", 1.0, 4, 9, Loop{8, 10}},
        {"a last bar found only before the chosen pass", 19.0, 6, 2, Loop{16, 18}},
        {"a first bar that is never played", 1.0, 9, 9, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player().seek(audio(c.position));
        const auto loop = transport().loopRange(c.first, c.last);
        ASSERT_EQ(loop.has_value(), c.loop.has_value());
        if (!loop) continue;
        EXPECT_DOUBLE_EQ(loop->lower, audio(c.loop->lower));
        EXPECT_DOUBLE_EQ(loop->upper, audio(c.loop->upper));
    }
}

TEST_F(TransportBars, LoopingBarsSelectsThemLoopsThemAndPlaysFromTheirStart) {
    openSong();
    player().seek(audio(13.0));
    scene.newScripts();
    transport().loopBars(4, 5);
    EXPECT_EQ(scene.newScripts().first().toStdString(), "Melodrasco.select(4, 5)");
    EXPECT_EQ(screen->tab()->selection(), BarSelection(4, 5));
    EXPECT_EQ(player().loop(), (Loop{audio(12), audio(16)}));
    EXPECT_DOUBLE_EQ(player().currentTime(), audio(12));
    EXPECT_TRUE(player().isPlaying());

    transport().clearLoop();
    EXPECT_TRUE(scene.newScripts().contains(QStringLiteral("Melodrasco.select(null)")));
    EXPECT_EQ(screen->tab()->selection(), std::nullopt);
    EXPECT_EQ(player().loop(), std::nullopt);
}

// Bars 4 and 5 together run from 8.0 to 8.2, too short for a loop range. The selection still
// reaches the page, but the player is neither looped nor started.
TEST_F(TransportBars, BarsOfTwoTenthsOfASecondOrLessAreSelectedButNotLooped) {
    openSong({{8.0, 8.1, 4}, {8.1, 8.2, 5}, {8.2, 10.0, 6}});
    transport().loopBars(4, 5);
    EXPECT_EQ(scene.newScripts(), QStringList{QStringLiteral("Melodrasco.select(4, 5)")});
    EXPECT_EQ(transport().loopRange(4, 5), std::nullopt);
    EXPECT_EQ(player().loop(), std::nullopt);
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(TransportBars, ASelectionInThePageLoopsAtOnceAndSeeksOnlyFromOutside) {
    openSong();
    struct Case {
        const char* what;
        double position;  // tab times
        Loop loop;
        double after;
    };
    // Position 13 is already within 12 to 16 and stays, where loopBars() would go back to 12. From
    // 5 the pass at 8 is nearest, from 19 the one at 12, and the player jumps to that start.
    const Case cases[] = {
        {"inside the second pass", 13.0, {12, 16}, 13.0},
        {"before the bars", 5.0, {8, 12}, 8.0},
        {"after them", 19.0, {12, 16}, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player().seek(audio(c.position));
        scene.page().post(R"({"type":"selection","firstBar":4,"lastBar":5})");
        EXPECT_EQ(player().loop(), (Loop{audio(c.loop.lower), audio(c.loop.upper)}));
        EXPECT_DOUBLE_EQ(player().currentTime(), audio(c.after));

        // A selection message without bars clears the loop, so the next case starts without one.
        scene.page().post(R"({"type":"selection"})");
        EXPECT_EQ(player().loop(), std::nullopt);
    }
}

TEST_F(TransportBars, TheLoopButtonLoopsTheBarBeingPlayedOrClearsTheLoopAndTheSelection) {
    openSong();
    player().seek(audio(7.0));
    // Time 7 lies in bar 3, played from 6 to 8, so the click loops that bar and goes back to 6.
    // Once a loop is set, the same call clears it.
    transport().toggleBarLoop();
    EXPECT_EQ(screen->tab()->selection(), BarSelection(3, 3));
    EXPECT_EQ(player().loop(), (Loop{audio(6), audio(8)}));
    EXPECT_DOUBLE_EQ(player().currentTime(), audio(6));
    EXPECT_TRUE(player().isPlaying());

    transport().toggleBarLoop();
    EXPECT_EQ(screen->tab()->selection(), std::nullopt);
    EXPECT_EQ(player().loop(), std::nullopt);

    // Bars that are selected but not looped (bar 9 is never played): the click only clears them.
    player().pause();
    scene.page().post(R"({"type":"selection","firstBar":9,"lastBar":9})");
    ASSERT_TRUE(screen->tab()->selection());
    ASSERT_EQ(player().loop(), std::nullopt);
    EXPECT_EQ(transport().loopLook().full, (PillLabel{"repeat", "Loop", false, false}));
    scene.newScripts();
    transport().toggleBarLoop();
    EXPECT_EQ(scene.newScripts(), QStringList{QStringLiteral("Melodrasco.select(null)")});
    EXPECT_EQ(player().loop(), std::nullopt);
    EXPECT_FALSE(player().isPlaying());

    // Without a tab there are no bars: nothing happens.
    screen->practice().bars.clear();
    transport().toggleBarLoop();
    EXPECT_TRUE(scene.newScripts().isEmpty());
    EXPECT_EQ(player().loop(), std::nullopt);
}

TEST_F(TransportBars, TheCurrentBarAllowsAMillisecond) {
    openSong({{10.0, 12.0, 0}, {12.0, 14.0, 1}, {14.0, 16.0, 2}});
    struct Case {
        double tabTime;
        std::optional<int> bar;
    };
    // The bar line at 12 is 0.5 ms after 11.9995, within the allowance, but 2 ms after 11.998.
    // Times outside the bars take the nearest one, 9 the first and 30 the last, whereas bars() has
    // no answer at 30.
    const Case cases[] = {{11.9995, 1}, {11.998, 0}, {9.0, 0}, {14.0, 2}, {30.0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabTime);
        EXPECT_EQ(transport().currentBar(audio(c.tabTime)), c.bar);
    }
    EXPECT_EQ(transport().currentBar(kNaN), std::nullopt);
    screen->practice().bars.clear();
    EXPECT_EQ(transport().currentBar(audio(11.0)), std::nullopt);
}

TEST_F(TransportBars, BackToTheStartOfTheBarBeingPlayed) {
    openSong();
    // This is in the second pass of bar 4, so the jump goes to 12 and not to the first pass at 8.
    player().seek(audio(13.5));
    transport().jumpToBarStart();
    EXPECT_DOUBLE_EQ(player().currentTime(), audio(12.0));

    // Without bars nothing moves.
    screen->practice().bars.clear();
    player().seek(audio(13.5));
    transport().jumpToBarStart();
    EXPECT_DOUBLE_EQ(player().currentTime(), audio(13.5));
}

TEST_F(TransportBars, AVideoSongJumpsByThePlayersTimeWhichStaysAtTheStart) {
    const Song song = scene.addLongSong([](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "dQw4w9WgXcQ";
    });
    screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
    // The report of 13 s does not move the stem player, whose time the jump is reckoned from; that
    // is why the seek goes to 0.
    screen->video()->pageReportedTime(13.0);
    transport().jumpToBarStart();
    // The player's time 0 is tab time 0.5, in bar 0, which starts at recording time -0.5: the start.
    EXPECT_EQ(screen->video()->scripts().last(), QStringLiteral("seek(0.0)"));
    EXPECT_DOUBLE_EQ(screen->video()->currentTime(), 0.0);
}

}  // namespace
}  // namespace harmolade
