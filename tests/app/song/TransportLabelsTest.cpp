// What the speed, pitch, loop and clicks controls show, first as rules of their values, then as the
// transport reads them from the player, the page's selection, the settings and the shown track.

#include <optional>

#include <QSignalSpy>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongSettings.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/transport/SongTransport.h"
#include "app/song/transport/TransportLabels.h"
#include "tests/app/song/TransportScene.h"

namespace harmolade {
namespace {

namespace labels = transportLabels;

const QString kGauge = QStringLiteral("gauge.with.dots.needle.33percent");
const QString kChart = QStringLiteral("chart.line.uptrend.xyaxis");
const QString kFork = QStringLiteral("tuningfork");

// The pill is lit and tinted as soon as the rate differs from 1 or the trainer is on, and only the
// trainer changes the symbol. Percentages are rounded, not cut off: 0.625 is stored exactly, gives
// 62.5 and shows as 63%, while 0.62 stays at 62%.
TEST(TransportLabels, Speed) {
    struct Case {
        float rate;
        bool trainerOn;
        PillLabel full;
        QString tint;
        QString accessibleName;
    };
    const Case cases[] = {
        {1.0F, false, {kGauge, "100%", false, false}, "", "Speed 100 percent"},
        {0.75F, false, {kGauge, "75%", false, true}, "mark", "Speed 75 percent"},
        {1.0F, true, {kChart, "100%", false, true}, "mark", "Speed 100 percent, trainer on"},
        {0.625F, false, {kGauge, "63%", false, true}, "mark", "Speed 63 percent"},
        {0.62F, false, {kGauge, "62%", false, true}, "mark", "Speed 62 percent"},
        {0.675F, false, {kGauge, "68%", false, true}, "mark", "Speed 68 percent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const ControlLook look = labels::speed(c.rate, c.trainerOn);
        EXPECT_EQ(look.full, c.full);
        EXPECT_EQ(look.compact, (PillLabel{{}, c.full.text, false, c.full.on})) << "the narrow form drops the symbol";
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(look.accessibleName, c.accessibleName);
    }
}

TEST(TransportLabels, Pitch) {
    struct Case {
        int semitones;
        std::optional<int> shift;
        PillLabel full;
        PillLabel compact;
        QString tint;
        QString accessibleName;
    };
    // The accent tint hints at a shift that would bring standard tuning, and shows only while the
    // pitch is still 0: a shift of 2 tints the control at 0 but no longer at +2. The compact form
    // keeps the fork at pitch 0, where it has no text, and drops it once there is a number to
    // show.
    const Case cases[] = {
        {0, std::nullopt, {kFork, "Pitch", false, false}, {kFork, "", false, false}, "", "Pitch"},
        {2, std::nullopt, {kFork, "+2", false, true}, {"", "+2", false, true}, "", "+2 semitones"},
        {-3, std::nullopt, {kFork, "-3", false, true}, {"", "-3", false, true}, "", "-3 semitones"},
        {0, 2, {kFork, "Pitch", false, false}, {kFork, "", false, false}, "accent", "Pitch"},
        {2, 2, {kFork, "+2", false, true}, {"", "+2", false, true}, "", "+2 semitones"},
        {-1, std::nullopt, {kFork, "-1", false, true}, {"", "-1", false, true}, "", "-1 semitone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semitones);
        const ControlLook look = labels::pitch(c.semitones, c.shift);
        EXPECT_EQ(look.full, c.full);
        EXPECT_EQ(look.compact, c.compact);
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(look.accessibleName, c.accessibleName);
    }

    EXPECT_EQ(labels::pitchName(0), "Original pitch");
    EXPECT_EQ(labels::pitchName(1), "+1 semitone");
    EXPECT_EQ(labels::pitchName(6), "+6 semitones");
    // The first number is the entry's own pitch, the second the tab's shift to standard tuning.
    // The suffix appears only when they are equal, so +1 under a shift of 2 stays plain.
    EXPECT_EQ(labels::pitchEntryText(2, 2), "+2 semitones · standard tuning");
    EXPECT_EQ(labels::pitchEntryText(-1, -1), "-1 semitone · standard tuning");
    EXPECT_EQ(labels::pitchEntryText(1, 2), "+1 semitone");
    // The shift is the correction, so the tuning it describes has the opposite sign: a shift of +2
    // means a tab tuned 2 half steps down. With no shift the footer is empty.
    EXPECT_EQ(labels::standardTuningFooter(2),
              "This tab is tuned 2 half steps down. +2 semitones lets you play it in standard tuning.");
    EXPECT_EQ(labels::standardTuningFooter(1),
              "This tab is tuned 1 half step down. +1 semitone lets you play it in standard tuning.");
    EXPECT_EQ(labels::standardTuningFooter(-1),
              "This tab is tuned 1 half step up. -1 semitone lets you play it in standard tuning.");
    EXPECT_EQ(labels::standardTuningFooter(std::nullopt), "");
}

TEST(TransportLabels, LoopAndClicks) {
    // Bars are counted from 0 inside the program and from 1 on screen, so 4 to 7 reads "Bars 5–8".
    const BarSelection bars(4, 7);
    struct LoopCase {
        const char* what;
        bool looping;
        std::optional<BarSelection> selection;
        PillLabel full;
        PillLabel compact;
        QString tint;
        QString accessibleName;
    };
    // Selected bars alone leave the control as it is when idle. The bars are named only when a
    // loop and a selection are both there, while the tint follows the loop alone.
    const LoopCase loops[] = {
        {"idle", false, std::nullopt, {"repeat", "Loop", false, false}, {"repeat", "", false, false}, "", "Loop this bar"},
        {"bars selected, no loop", false, bars, {"repeat", "Loop", false, false}, {"repeat", "", false, false}, "",
         "Loop this bar"},
        {"a selection loops", true, bars, {"repeat", "Bars 5–8", true, true}, {"repeat", "", true, true}, "mark",
         "Stop looping Bars 5–8"},
        {"a loop without a selection", true, std::nullopt, {"repeat", "Loop", false, false}, {"repeat", "", false, false},
         "mark", "Stop looping "},
    };
    for (const auto& c : loops) {
        SCOPED_TRACE(c.what);
        const ControlLook look = labels::loop(c.looping, c.selection);
        EXPECT_EQ(look.full, c.full);
        EXPECT_EQ(look.compact, c.compact);
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(look.accessibleName, c.accessibleName);
    }

    struct ClicksCase {
        bool metronome;
        bool countIn;
        bool lit;
        QString accessibleName;
    };
    // Either setting lights the control and tints it. The accessible name adds one phrase for each
    // setting that is on, with the count in before the clicking, whichever was switched on first.
    const ClicksCase clicks[] = {
        {false, false, false, "Metronome"},
        {false, true, true, "Metronome, count in on"},
        {true, false, true, "Metronome, clicking while playing"},
        {true, true, true, "Metronome, count in on, clicking while playing"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.accessibleName.toStdString());
        const ControlLook look = labels::clicks(c.metronome, c.countIn);
        EXPECT_EQ(look.full, (PillLabel{"metronome", "Clicks", false, c.lit}));
        EXPECT_EQ(look.compact, (PillLabel{"metronome", "", false, c.lit}));
        EXPECT_EQ(look.tint, c.lit ? "mark" : "");
        EXPECT_EQ(look.accessibleName, c.accessibleName);
    }
}

// ---- as the transport shows them ----

class TransportControls : public ::testing::Test {
protected:
    // The tuning is spliced unquoted into the page's message, so it has to be a JSON array of note
    // numbers, highest string first. Track 0 is made the visible one because the message describes
    // that track. The message can only follow the opening, as it goes to the new screen's page.
    // Calling this again adds another song and replaces the screen, so references taken from the
    // old one end there.
    void openWithTuning(const char* tuning) {
        const Song song = scene.addLongSong([](Song& s) { s.visibleTracks = std::vector<int>{0}; });
        screen = scene.openWithBars(song, test::TransportScene::repeatedBars());
        scene.page().post(std::string(R"({"type":"loaded","tracks":[{"index":0,"name":"Guitar","tuning":)") + tuning +
                          "}]}");
    }
    SongTransport& transport() { return *screen->transport(); }
    StemPlayer& player() { return *screen->player(); }

    test::TransportScene scene;
    std::unique_ptr<SongScreen> screen;
};

TEST_F(TransportControls, TheSpeedListMarksTheSpeedThatPlaysExactly) {
    openWithTuning("[64,59,55,50,45,40]");
    // The spy is tied to the transport of the screen open now, so it has to be made after
    // openWithTuning(), which replaces that screen.
    QSignalSpy changes(&transport(), &SongTransport::controlsChanged);
    player().setRate(0.75F);
    EXPECT_FALSE(changes.isEmpty());
    const QVariantList rows = transport().speedRows();
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.first().toMap()[QStringLiteral("text")].toString(), "100%");
    EXPECT_EQ(rows.last().toMap()[QStringLiteral("text")].toString(), "50%");
    // Counting the checked rows proves that exactly one is marked. Looking at the 75% row alone
    // would miss a second mark elsewhere.
    int checked = 0;
    for (const auto& row : rows)
        if (row.toMap()[QStringLiteral("checked")].toBool()) {
            ++checked;
            EXPECT_EQ(row.toMap()[QStringLiteral("text")].toString(), "75%");
        }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(transport().speedLook().tint, "mark");

    player().setRate(0.62F);  // a speed the trainer reached
    EXPECT_EQ(transport().speedLook().full.text, "62%");
    // A row is marked only for its own speed and not for the nearest one, so 62% marks none.
    for (const auto& row : transport().speedRows()) EXPECT_FALSE(row.toMap()[QStringLiteral("checked")].toBool());

    // Forgets the signals of the speed changes, so that the next check can only be met by the
    // trainer setting.
    changes.clear();
    screen->settings().setTrainerOn(true);
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_EQ(transport().speedLook().full.symbol, kChart);
    EXPECT_EQ(transport().speedLook().accessibleName, "Speed 62 percent, trainer on");
}

TEST_F(TransportControls, APitchMenuForATabTunedAWholeStepDown) {
    // Each string is 2 below standard tuning (64, 59, 55, 50, 45, 40), so one shift of +2 puts
    // them all right.
    openWithTuning("[62,57,53,48,43,38]");
    ASSERT_EQ(screen->standardTuningShift(), 2);
    EXPECT_EQ(transport().pitchLook().tint, "accent");
    EXPECT_EQ(transport().standardTuningFooter(),
              "This tab is tuned 2 half steps down. +2 semitones lets you play it in standard tuning.");
    // The list runs from high to low, with an entry's index being 6 minus its semitones: +2 is at
    // 4, the original pitch at 6 and -1 at 7.
    const QVariantList entries = transport().pitchEntries();
    ASSERT_EQ(entries.size(), 13);
    EXPECT_EQ(entries[4].toMap()[QStringLiteral("text")].toString(), "+2 semitones · standard tuning");
    EXPECT_EQ(entries[6].toMap()[QStringLiteral("text")].toString(), "Original pitch") << "in the middle, between +1 and -1";
    EXPECT_TRUE(entries[6].toMap()[QStringLiteral("checked")].toBool());
    EXPECT_EQ(transport().tunerSubtitle(), "Whole step down");

    // Once the suggested pitch is set, the accent goes, the pill lights up and the check moves
    // from entry 6 to entry 4.
    transport().setSemitones(2);
    EXPECT_EQ(transport().pitchLook().tint, "");
    EXPECT_TRUE(transport().pitchLook().full.on);
    EXPECT_TRUE(transport().pitchEntries()[4].toMap()[QStringLiteral("checked")].toBool());
}

TEST_F(TransportControls, APitchMenuForOtherTunings) {
    struct Case {
        const char* tuning;
        QString footer;
        QString marked;  // entry 7 is -1
    };
    // In the first tuning each string is 1 above standard, which a shift of -1 undoes. In the
    // second only the lowest string differs, 38 instead of 40, so no single shift fits and the
    // menu looks as it does for standard tuning.
    const Case cases[] = {
        {"[65,60,56,51,46,41]", "This tab is tuned 1 half step up. -1 semitone lets you play it in standard tuning.",
         "-1 semitone · standard tuning"},
        {"[64,59,55,50,45,38]", "", "-1 semitone"},  // drop D: not shifted alike
        {"[64,59,55,50,45,40]", "", "-1 semitone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tuning);
        openWithTuning(c.tuning);
        EXPECT_EQ(transport().standardTuningFooter(), c.footer);
        EXPECT_EQ(transport().pitchEntries()[7].toMap()[QStringLiteral("text")].toString(), c.marked);
        // Footer and accent tint come from the same shift, and the pitch is still 0 on a newly
        // opened song, so both are there or neither is.
        EXPECT_EQ(transport().pitchLook().tint, c.footer.isEmpty() ? "" : "accent");
    }
}

TEST_F(TransportControls, TheLoopAndClicksControlsFollowTheLoopSelectionAndSettings) {
    openWithTuning("[64,59,55,50,45,40]");
    // This is recording time, so tab time 10.5, nearer to the pass of bar 4 at 12 than to the one
    // at 8. With bar 7 ending at 20 the loop is 12 to 20.
    player().seek(10.0);
    QSignalSpy changes(&transport(), &SongTransport::controlsChanged);
    scene.page().post(R"({"type":"selection","firstBar":4,"lastBar":7})");
    EXPECT_FALSE(changes.isEmpty());
    // The label below names the bars only while a loop is set, so a missing loop is caught here
    // first.
    ASSERT_TRUE(player().loop());
    EXPECT_EQ(transport().loopLook().full, (PillLabel{"repeat", "Bars 5–8", true, true}));
    EXPECT_EQ(transport().loopLook().accessibleName, "Stop looping Bars 5–8");

    changes.clear();
    screen->settings().setCountIn(true);
    screen->settings().setMetronome(true);
    // Both settings have to announce their change. At least two is asked for, not exactly two,
    // since further signals do no harm.
    EXPECT_GE(changes.size(), 2);
    EXPECT_EQ(transport().clicksLook().accessibleName, "Metronome, count in on, clicking while playing");
    // The transport's setters write through to the song's settings, which the next line reads back
    // directly.
    transport().setCountIn(false);
    transport().setMetronome(false);
    EXPECT_FALSE(screen->settings().countIn());
    EXPECT_EQ(transport().clicksLook().accessibleName, "Metronome");
    EXPECT_FALSE(transport().clicksLook().full.on);

    EXPECT_TRUE(transport().footPedalShown());
    // The keyboard has to be gone before the screen is opened again, because the foot pedal entry
    // goes by what was connected when the screen was made.
    scene.keyboard.connected = false;
    openWithTuning("[64,59,55,50,45,40]");
    EXPECT_FALSE(transport().footPedalShown()) << "no keyboard when the screen was made";
}

}  // namespace
}  // namespace harmolade
