// The chord lane's model: the current chord, its text for assistive technologies, and what clicks
// and long presses on the big chord and the strip ask for.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/words/ChordLaneModel.h"
#include "tests/app/words/ChartBuilder.h"

using namespace harmolade;
using harmolade::test::chartOf;

namespace {

// G, C, D, Em, G: one chord a beat, half a second each from 1 s, then G held.
ChordChart gcdEmG() { return chartOf({{"G:maj", "C:maj", "D:maj", "E:min"}, {"G:maj", "G:maj", "G:maj/3", "G:maj/3"}}); }

}  // namespace

TEST(ChordLaneModel, CurrentChordAndItsAccessibleText) {
    PlaybackClock clock;
    ChordLaneModel lane;
    lane.setChart(gcdEmG());
    lane.setClock(&clock);
    lane.setSimple(false);

    clock.setTime(0.5);  // before the first beat
    EXPECT_EQ(lane.current(), -1);
    EXPECT_EQ(lane.currentRoot(), QString()) << "the big chord is blank";
    EXPECT_EQ(lane.accessibleName(), QStringLiteral("Chords"));
    EXPECT_DOUBLE_EQ(lane.position(), -1.0);

    clock.setTime(1.0);
    EXPECT_EQ(lane.current(), 0);
    EXPECT_EQ(lane.currentRoot(), QStringLiteral("G"));
    EXPECT_EQ(lane.accessibleName(), QStringLiteral("Chord G, then C, D, Em")) << "three at most";
    EXPECT_EQ(lane.accessibleHint(), QStringLiteral("Double-click to go to this chord. Click and hold to fix it."));

    clock.setTime(4.1);  // G/B, nothing after it changes
    EXPECT_EQ(lane.accessibleName(), QStringLiteral("Chord G/B"));
    EXPECT_EQ(lane.currentBass(), QStringLiteral("B"));
    lane.setSimple(true);
    EXPECT_EQ(lane.accessibleName(), QStringLiteral("Chord G"));
    EXPECT_EQ(lane.currentBass(), QString()) << "renamed at once, on the same beat";

    clock.setTime(99);  // long after the last beat: the last chord stays
    EXPECT_EQ(lane.current(), 7);
    EXPECT_EQ(lane.currentRoot(), QStringLiteral("G"));
    EXPECT_TRUE(lane.operations(600, 50).empty()) << "and the strip is empty";
}

TEST(ChordLaneModel, ChangesOfTheCurrentChordAreReportedOncePerBeat) {
    PlaybackClock clock;
    ChordLaneModel lane;
    lane.setChart(gcdEmG());
    lane.setClock(&clock);
    QSignalSpy position(&lane, &ChordLaneModel::positionChanged);
    QSignalSpy current(&lane, &ChordLaneModel::currentChanged);
    for (int tick = 1; tick <= 300; ++tick) clock.setTime(tick / 60.0);  // 0 … 5 s
    EXPECT_EQ(position.count(), 300) << "the strip moves on every tick";
    EXPECT_EQ(current.count(), 8) << "beat 0 at 1 s, then one a beat";
}

TEST(ChordLaneModel, ClicksAndLongPresses) {
    PlaybackClock clock;
    ChordLaneModel lane;
    const ChordChart chart = gcdEmG();
    lane.setChart(chart);
    lane.setClock(&clock);
    QSignalSpy seek(&lane, &ChordLaneModel::seek);
    QSignalSpy fix(&lane, &ChordLaneModel::fix);

    clock.setTime(0);  // no current beat: the big chord does nothing
    lane.currentClicked();
    lane.currentHeld();
    lane.stripHeld();  // no pointer location yet
    EXPECT_EQ(seek.count() + fix.count(), 0);

    clock.setTime(2.0);  // beat 2 current (D); p = 2
    const double w = lane.beatSpacing();
    lane.stripClicked(6 + 3 * w);  // beat 5, in the middle of the held G that began on beat 4
    ASSERT_EQ(seek.count(), 1);
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), chart.beats[4].time);
    lane.stripClicked(6 + 6 * w);  // beat 8: past the last beat
    lane.stripClicked(6 - 2.6 * w);  // before beat 0
    EXPECT_EQ(seek.count(), 1);

    lane.touchMoved(QPointF(6 + 3.2 * w, 20));
    lane.stripHeld();  // the beat under the pointer, not where its chord began
    ASSERT_EQ(fix.count(), 1);
    EXPECT_EQ(fix[0][0].toInt(), 5);

    clock.setTime(3.1);  // beat 4 … 5: G held since beat 4
    lane.currentClicked();
    ASSERT_EQ(seek.count(), 2);
    EXPECT_DOUBLE_EQ(seek[1][0].toDouble(), chart.beats[4].time);
    lane.currentHeld();
    ASSERT_EQ(fix.count(), 2);
    EXPECT_EQ(fix[1][0].toInt(), 4);
}

TEST(ChordLaneModel, SizesFollowTheTextScale) {
    ChordLaneModel lane;
    lane.setTextScale(1.5);
    EXPECT_DOUBLE_EQ(lane.laneHeight(), 75);
    EXPECT_DOUBLE_EQ(lane.currentWidth(), 138);
    EXPECT_DOUBLE_EQ(lane.currentSize(), 33);
    EXPECT_DOUBLE_EQ(lane.nameSize(), 25.5);
    EXPECT_DOUBLE_EQ(lane.beatSpacing(), 36);
    EXPECT_DOUBLE_EQ(lane.dotDiameter(), 4.5);
    lane.setTextScale(0.8);
    EXPECT_DOUBLE_EQ(lane.dotDiameter(), 3) << "never under 3";
    for (const double scale : {0.0, -2.0, std::nan("")}) {
        lane.setTextScale(scale);
        EXPECT_DOUBLE_EQ(lane.beatSpacing(), 24) << scale << " counts as the standard size";
    }
}
