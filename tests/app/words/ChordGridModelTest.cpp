// The chord grid's model: following the clock, rebuilding only when the content changes, scrolling,
// and the texts and actions of its beat slots.

#include <cmath>
#include <limits>

#include <QSignalSpy>
#include <QVariantList>
#include <gtest/gtest.h>

#include "app/words/ChordGridModel.h"
#include "tests/app/words/ChartBuilder.h"

using namespace harmolade;
using harmolade::test::bars;
using harmolade::test::chartOf;

namespace {

// 40 bars of 4 beats, half a second each, from time 0: bar b starts at 2b seconds.
ChordChart fortyBars() {
    // Odd bars keep C throughout and even ones go from Am to F and G, so the chord changes at
    // every bar line. The 160 beats end at 80 seconds.
    auto spec = bars(40, 4);
    for (std::size_t b = 0; b < spec.size(); b += 2) spec[b] = {"A:min", "A:min", "F:maj", "G:maj"};
    return chartOf(spec, 0.0);
}

struct Scroll {
    int row;
    bool animated;
};

// Unpacks the recorded signal arguments by position, so the order must be that of scrollRequested:
// the row, then whether to animate.
std::vector<Scroll> scrolls(const QSignalSpy& spy) {
    std::vector<Scroll> list;
    for (const auto& arguments : spy) list.push_back({arguments[0].toInt(), arguments[1].toBool()});
    return list;
}

}  // namespace

TEST(ChordGridModel, ContentChangesOncePerBeatNotPerTick) {
    // Declared before the model here and in the other tests with a clock, so the model is
    // destroyed first and its clock outlives it.
    PlaybackClock clock;
    ChordGridModel model;
    model.setChart(chartOf(bars(5, 4), 0.0));  // 20 beats at 120 bpm
    model.setClock(&clock);
    model.setWidth(800);
    model.setPlaying(true);
    ASSERT_EQ(model.current(), 0);
    // The spies start after the set-up, so the changes made by the chart, the width and the first
    // beat are not counted.
    QSignalSpy content(&model, &ChordGridModel::contentChanged);
    QSignalSpy layout(&model, &ChordGridModel::layoutChanged);
    // 600 ticks of 1/60 s make 10 seconds. The last beat is at 9.5, and beat 0 was current
    // already, which leaves 19 changes. Rebuilding on each tick would give far more.
    for (int tick = 1; tick <= 600; ++tick) clock.setTime(tick / 60.0);
    EXPECT_EQ(content.count(), 19) << "beats 1 to 19 each became current once";
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(model.current(), 19);
}

TEST(ChordGridModel, NoRowsUntilTheGridIsWiderThanItsInsets) {
    ChordGridModel model;
    model.setChart(fortyBars());
    // None of these leaves room inside the 24 points of insets. 24 itself leaves exactly nothing,
    // and NaN must count as no width.
    for (const double width : {0.0, 24.0, -50.0, std::nan("")}) {
        model.setWidth(width);
        EXPECT_EQ(model.rowCount(), 0) << width;
    }
    model.setWidth(25);
    EXPECT_EQ(model.rowCount(), 40) << "one bar a row";
    // Eight bars a row is the most the layout gives, and 40 / 8 makes five rows.
    model.setWidth(1000);
    EXPECT_EQ(model.barsPerRow(), 8);
    EXPECT_EQ(model.rowCount(), 5);
    // The width is still 1000, so it is the empty chart that takes the rows away.
    model.setChart(ChordChart());
    EXPECT_EQ(model.rowCount(), 0) << "no bars, no rows";
    EXPECT_EQ(model.beatsPerBar(), 4);
}

TEST(ChordGridModel, ScrollsOnlyWhenFirstShownAndOnRowChangesWhilePlaying) {
    PlaybackClock clock;
    clock.setTime(20.2);  // bar 10
    ChordGridModel model;
    // Attached before the chart and the clock, so that the scroll made when rows first appear is
    // caught.
    QSignalSpy spy(&model, &ChordGridModel::scrollRequested);
    model.setChart(fortyBars());
    model.setClock(&clock);
    EXPECT_EQ(spy.count(), 0) << "no rows yet";
    // 200 points: two bars of four beats at the least width of 22, plus the insets. Bar 10 is then
    // in row 10 / 2 = 5.
    model.setWidth(24 + 2 * 4 * 22);  // two bars a row
    ASSERT_EQ(model.barsPerRow(), 2);
    EXPECT_EQ(model.currentRow(), 5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(scrolls(spy)[0].row, 4) << "the row above the current one at the top";
    EXPECT_FALSE(scrolls(spy)[0].animated) << "at once when first shown";

    spy.clear();
    clock.setTime(40.0);  // paused: bar 20 is lit, nothing scrolls
    EXPECT_EQ(model.litBar(), 20);
    EXPECT_EQ(model.currentRow(), 10);
    // The row went from 5 to 10 while paused, yet starting to play must not catch up with it by
    // itself.
    model.setPlaying(true);
    clock.setTime(41.0);  // same row
    EXPECT_EQ(spy.count(), 0) << "playing scrolls only at the next row change";
    clock.setTime(44.0);  // bar 22, row 11
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(scrolls(spy)[0].row, 10);
    EXPECT_TRUE(scrolls(spy)[0].animated);

    model.setReduceMotion(true);
    clock.setTime(48.0);  // row 12
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(scrolls(spy)[1].row, 11);
    EXPECT_FALSE(scrolls(spy)[1].animated) << "Reduce Motion jumps";

    // This is a row change while playing, so it does scroll. The row above would be −1, so the
    // target stops at 0.
    clock.setTime(0.5);  // row 0: row 0 at the top, not −1
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(scrolls(spy)[2].row, 0);
    clock.setTime(-3);  // before the first beat: no row, nothing to scroll to
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(model.litBar(), -1);
    EXPECT_EQ(spy.count(), 3);
}

TEST(ChordGridModel, SlotTextsAndActions) {
    // Bar 2 holds Am over its first two beats, then G/B.
    ChordChart chart = chartOf({{"C:maj", "C:maj", "C:maj", "C:maj"},
                                {"F:maj", "F:maj", "F:maj", "F:maj"},
                                {"A:min", "A:min", "G:maj/3", "G:maj/3"}},
                               1.0);
    ChordGridModel model;
    model.setChart(chart);
    // Set to false so that the bass is kept: the third of G is B, hence G/B.
    model.setSimple(false);
    model.setWidth(800);
    EXPECT_EQ(model.slotLabel(9), QStringLiteral("Bar 3, beat 2: Am"));
    EXPECT_EQ(model.slotLabel(10), QStringLiteral("Bar 3, beat 3: G/B"));
    EXPECT_EQ(model.hint(), QStringLiteral("Double-click to play from here. Click and hold to fix the chord."));
    EXPECT_EQ(model.rowLabel(0), QStringLiteral("Bars 1 to 3"));

    const QVariantMap cell = model.cell(2);
    const QVariantList names = cell[QStringLiteral("names")].toList();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1].toMap()[QStringLiteral("root")], QStringLiteral("G"));
    EXPECT_EQ(names[1].toMap()[QStringLiteral("bass")], QStringLiteral("B"));
    const double unit = cell[QStringLiteral("unit")].toDouble();
    // The name starts 4 points inside its first beat and is 6 narrower than its two beats, so it
    // ends 2 points before the cell does. The unit is read from the cell, so this holds at any
    // width.
    EXPECT_DOUBLE_EQ(names[1].toMap()[QStringLiteral("x")].toDouble(), 2 * unit + 4);
    EXPECT_DOUBLE_EQ(names[1].toMap()[QStringLiteral("width")].toDouble(), 2 * unit - 6);
    const QVariantList slotList = cell[QStringLiteral("slots")].toList();
    ASSERT_EQ(slotList.size(), 4);
    EXPECT_EQ(slotList[1].toMap()[QStringLiteral("label")], QStringLiteral("Bar 3, beat 2: Am"));

    // Only the texts change: the bass goes from both the label and the name, while the chart stays
    // as it was.
    model.setSimple(true);
    EXPECT_EQ(model.slotLabel(10), QStringLiteral("Bar 3, beat 3: G"));
    const QVariantList simpleNames = model.cell(2)[QStringLiteral("names")].toList();
    EXPECT_EQ(simpleNames[1].toMap()[QStringLiteral("root")], QStringLiteral("G"));
    EXPECT_EQ(simpleNames[1].toMap()[QStringLiteral("bass")], QString());

    QSignalSpy seek(&model, &ChordGridModel::seek);
    QSignalSpy fix(&model, &ChordGridModel::fix);
    model.click(9);  // the second beat of Am: from that beat, not from the chord's start
    model.pressAndHold(9);
    // −1 and 12 lie just outside the slots 0 to 11 and must send neither signal.
    model.click(-1);
    model.click(12);
    model.pressAndHold(12);
    ASSERT_EQ(seek.count(), 1);
    // Beat 9 is at 1.0 + 9 × 0.5 = 5.5 s, while the chord itself starts at 5.0.
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), chart.beats[9].time);
    ASSERT_EQ(fix.count(), 1);
    EXPECT_EQ(fix[0][0].toInt(), 9);
    EXPECT_TRUE(model.cell(3).isEmpty());
    EXPECT_TRUE(model.slotLabel(12).isEmpty());
}

// One model goes through 4 charts, 8 widths, 8 scales and 4 times, 1024 states in all, so moving
// from a bad value to a good one and back is covered too.
TEST(ChordGridModel, AnyChartWidthOrScaleDrawsWithoutFault) {
    ChordChart odd = chartOf({{"C:maj"}, {"G:maj", "G:maj", "G:maj", "G:maj", "G:maj", "G:maj", "G:maj"}, {}});
    // Reversed, and starting past the chart's eight beats.
    odd.bars.push_back({9, 2});
    odd.beats[3].bar = 42;  // names a bar that does not exist
    odd.beats[4].bar = -1;
    const ChordChart charts[] = {ChordChart(), chartOf({}), odd, chartOf(bars(3, 4, "N"))};
    // Used both as widths and as text scales, so each bad width also meets each bad scale.
    const double values[] = {0, 24, 25, 1e9, -1, std::nan(""), std::numeric_limits<double>::infinity(), 1.15};
    PlaybackClock clock;
    ChordGridModel model;
    model.setClock(&clock);
    for (const ChordChart& chart : charts) {
        model.setChart(chart);
        for (const double width : values) {
            model.setWidth(width);
            for (const double scale : values) {
                model.setTextScale(scale);
                EXPECT_TRUE(std::isfinite(model.cellHeight()));
                EXPECT_TRUE(std::isfinite(model.nameSize()));
                for (const double time : {-1.0, 1.6, 2.1, 100.0}) {
                    clock.setTime(time);
                    // The result is dropped, since the point is that building each cell returns.
                    for (int bar = 0; bar < model.barCount(); ++bar) (void)model.cell(bar);
                }
            }
        }
    }
    // The loops left another chart and 1.15 as both width and scale, so all three are set again.
    model.setChart(odd);
    model.setWidth(800);
    model.setTextScale(1);
    clock.setTime(odd.beats[3].time);  // its bar index is broken: the bar holding it lights
    // Beat 3 lies in bar 1, which holds beats 1 to 7. The lit bar comes from that range and not
    // from the 42 stored in the beat, but there is no current row.
    EXPECT_EQ(model.litBar(), 1);
    EXPECT_EQ(model.currentRow(), -1);
}
