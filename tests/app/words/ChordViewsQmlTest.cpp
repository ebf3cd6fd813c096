// The chord grid, the chord lane and the chord status view in a window, offscreen: they load without
// warnings, answer clicks, long presses and right clicks, read well to assistive technologies, and the
// grid scrolls as the song plays.

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/shell/Theme.h"
#include "app/words/ChordGridModel.h"
#include "app/words/ChordLaneModel.h"
#include "tests/app/words/ChartBuilder.h"
#include "tests/app/words/QmlViewFixture.h"

using namespace harmolade;
using harmolade::test::chartOf;

namespace {

// 60 bars of 4 beats, half a second each from 1 s: Am carried over each bar line for two beats, then
// G/B or F, then Am again.
ChordChart sixtyBars() {
    std::vector<std::vector<std::string>> bars;
    for (int b = 0; b < 60; ++b) bars.push_back({"A:min", "A:min", b % 2 ? "G:maj/3" : "F:maj", "A:min"});
    return chartOf(bars);
}

class ChordViewsTest : public test::QmlViewFixture {
protected:
    PlaybackClock clock_;
};

}  // namespace

TEST_F(ChordViewsTest, GridSlotsSeekFixAndReadWell) {
    const ChordChart chart = sixtyBars();
    QObject* view = show("ChordGridView");
    ASSERT_NE(view, nullptr);
    view->setProperty("chart", QVariant::fromValue(chart));
    view->setProperty("clock", QVariant::fromValue(&clock_));
    view->setProperty("simple", false);
    clock_.setTime(chart.beats[9].time);
    QSignalSpy seek(view, SIGNAL(seek(double)));
    QSignalSpy fix(view, SIGNAL(fix(int)));
    QTest::qWait(50);

    // Beat 9 is the second beat of bar 3, in the Am that began on beat 7.
    QQuickItem* slot = item(QStringLiteral("beatSlot9"));
    ASSERT_NE(slot, nullptr);
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centreOf(slot));
    ASSERT_EQ(seek.count(), 1);
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), chart.beats[9].time) << "from that beat, not the chord's start";

    longPress(centreOf(slot));
    ASSERT_EQ(fix.count(), 1);
    EXPECT_EQ(fix[0][0].toInt(), 9);
    EXPECT_EQ(seek.count(), 1) << "a long press does not also seek";

    QTest::mousePress(window_.get(), Qt::RightButton, Qt::NoModifier, centreOf(slot));
    QTest::mouseRelease(window_.get(), Qt::RightButton, Qt::NoModifier, centreOf(slot));
    ASSERT_EQ(fix.count(), 2);
    EXPECT_EQ(fix[1][0].toInt(), 9);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slot);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Bar 3, beat 2: Am"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Double-click to play from here. Click and hold to fix the chord."));
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_TRUE(accessible->state().selected) << "the current beat";
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(item(QStringLiteral("beatSlot10")));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->state().selected);
    EXPECT_EQ(other->text(QAccessible::Name), QStringLiteral("Bar 3, beat 3: F"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item(QStringLiteral("beatSlot6")))->text(QAccessible::Name),
              QStringLiteral("Bar 2, beat 3: G/B"));
    view->setProperty("simple", true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item(QStringLiteral("beatSlot6")))->text(QAccessible::Name),
              QStringLiteral("Bar 2, beat 3: G"));
}

TEST_F(ChordViewsTest, GridScrollsOnlyWhilePlaying) {
    const ChordChart chart = sixtyBars();
    QObject* view = show("ChordGridView");
    ASSERT_NE(view, nullptr);
    view->setProperty("chart", QVariant::fromValue(chart));
    view->setProperty("clock", QVariant::fromValue(&clock_));
    auto* model = view->property("model").value<ChordGridModel*>();
    ASSERT_NE(model, nullptr);
    auto* rows = qobject_cast<QQuickItem*>(item(QStringLiteral("chordGridRows")));
    ASSERT_NE(rows, nullptr);
    const int perRow = model->barsPerRow();
    ASSERT_GE(perRow, 1);
    ASSERT_GT(60 / perRow, 6) << "enough rows to scroll";
    const auto rowTop = [&](int row) {
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return delegate ? delegate->y() - rows->property("contentY").toDouble() : -1e9;
    };
    const auto barTime = [&](int bar) { return chart.beats[static_cast<std::size_t>(4 * bar + 1)].time; };
    QTest::qWait(50);
    const double start = rows->property("contentY").toDouble();

    // Paused: a seek lights the new bar and leaves the rows where they are.
    clock_.setTime(barTime(2 * perRow));
    QTest::qWait(50);
    EXPECT_EQ(model->litBar(), 2 * perRow);
    EXPECT_DOUBLE_EQ(rows->property("contentY").toDouble(), start);

    // Playing: the next row change brings the row above it to the top, over 0.3 s.
    view->setProperty("isPlaying", true);
    clock_.setTime(barTime(3 * perRow));
    QTest::qWait(30);
    EXPECT_GT(std::abs(rowTop(2)), 1.0) << "still moving";
    QTest::qWait(500);
    EXPECT_NEAR(rowTop(2), 0, 0.5);

    // With Reduce Motion it jumps.
    view->setProperty("reduceMotion", true);
    clock_.setTime(barTime(4 * perRow));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_NEAR(rowTop(3), 0, 0.5);

    // Near the end the last rows stay at the bottom rather than leaving space below them.
    view->setProperty("reduceMotion", false);
    clock_.setTime(barTime(59));
    QTest::qWait(500);
    const double end = rows->property("contentY").toDouble();
    const double bottom = rows->property("contentHeight").toDouble() + rows->property("originY").toDouble() +
                          rows->property("bottomMargin").toDouble() - rows->height();
    EXPECT_NEAR(end, bottom, 0.5);
}

TEST_F(ChordViewsTest, LaneClicksLongPressesAndItsAccessibleText) {
    // G, C, D, Em, then G held; beats half a second apart from 1 s.
    const ChordChart chart = chartOf({{"G:maj", "C:maj", "D:maj", "E:min"}, {"G:maj", "G:maj", "G:maj", "N"}});
    QObject* view = show("ChordLaneView");
    ASSERT_NE(view, nullptr);
    view->setProperty("chart", QVariant::fromValue(chart));
    view->setProperty("clock", QVariant::fromValue(&clock_));
    auto* lane = view->property("model").value<ChordLaneModel*>();
    ASSERT_NE(lane, nullptr);
    QSignalSpy seek(view, SIGNAL(seek(double)));
    QSignalSpy fix(view, SIGNAL(fix(int)));
    QQuickItem* strip = item(QStringLiteral("laneStrip"));
    QQuickItem* big = item(QStringLiteral("laneCurrentChord"));
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(big, nullptr);

    clock_.setTime(1.0);  // G current, p = 0
    QTest::qWait(30);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Chord G, then C, D, Em"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Double-click to go to this chord. Click and hold to fix it."));

    // A click on the strip over beat 6 (G held since beat 4) plays from beat 4.
    const double w = lane->beatSpacing();
    const auto stripPoint = [&](double beat) {
        return strip->mapToScene(QPointF(6 + w * beat, strip->height() / 2)).toPoint();
    };
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, stripPoint(6));
    ASSERT_EQ(seek.count(), 1);
    EXPECT_DOUBLE_EQ(seek[0][0].toDouble(), chart.beats[4].time);
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, stripPoint(8.2));  // past the last beat
    EXPECT_EQ(seek.count(), 1);

    longPress(stripPoint(5));  // the beat under the pointer
    ASSERT_EQ(fix.count(), 1);
    EXPECT_EQ(fix[0][0].toInt(), 5);

    clock_.setTime(2.7);  // Em current
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centreOf(big));
    ASSERT_EQ(seek.count(), 2);
    EXPECT_DOUBLE_EQ(seek[1][0].toDouble(), chart.beats[3].time);
    QTest::mousePress(window_.get(), Qt::RightButton, Qt::NoModifier, centreOf(big));
    QTest::mouseRelease(window_.get(), Qt::RightButton, Qt::NoModifier, centreOf(big));
    longPress(centreOf(big));
    ASSERT_EQ(fix.count(), 3);
    EXPECT_EQ(fix[1][0].toInt(), 3);
    EXPECT_EQ(fix[2][0].toInt(), 3);

    // "N.C." in the big chord is drawn in `mark` like any chord.
    clock_.setTime(20);
    QTest::qWait(30);
    EXPECT_EQ(lane->currentRoot(), QStringLiteral("N.C."));
    const auto names = big->findChildren<QQuickItem*>();
    const auto text = std::find_if(names.begin(), names.end(), [](QQuickItem* i) {
        return i->property("root").toString() == QStringLiteral("N.C.");
    });
    ASSERT_NE(text, names.end());
    EXPECT_EQ((*text)->property("color").value<QColor>(), Theme::current().mark);

    clock_.setTime(0);  // before the first beat: the big chord does nothing
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centreOf(big));
    EXPECT_EQ(seek.count(), 2);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Chords"));
}

TEST_F(ChordViewsTest, StatusShowsProgressThenFailureWithRetry) {
    QObject* view = show("ChordStatusView");
    ASSERT_NE(view, nullptr);
    QSignalSpy retry(view, SIGNAL(retry()));
    EXPECT_TRUE(item(QStringLiteral("chordStatusProgress"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("chordStatusFinding"))->property("text").toString(), QStringLiteral("Finding the chords…"));
    EXPECT_FALSE(item(QStringLiteral("chordStatusRetry"))->isVisible());

    view->setProperty("failed", true);
    EXPECT_FALSE(item(QStringLiteral("chordStatusProgress"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("chordStatusFinding"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("chordStatusFailed"))->property("text").toString(),
              QStringLiteral("Couldn't find the chords in this song."));
    QQuickItem* button = item(QStringLiteral("chordStatusRetry"));
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Try again"));
    QTest::qWait(20);
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centreOf(button));
    EXPECT_EQ(retry.count(), 1);
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centreOf(button));
    EXPECT_EQ(retry.count(), 2) << "once per click";
}
