// The sync strip's rules without a window: the shown start and follow mode, bar labelling, and the
// drag, pinch and wheel handlers.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/alignment/SyncStrip.h"
#include "app/alignment/SyncStripPainter.h"

using namespace harmolade;

namespace {

// 5 s at the default zoom of 120, with the play line's third at 200 points.
constexpr double kWidth = 600;

// A silent waveform of `seconds` with the given attacks.
std::shared_ptr<const Waveform> waveformOf(double seconds, std::vector<double> attacks = {}) {
    auto waveform = std::make_shared<Waveform>();
    // One level for each hundredth of a second, so 180 s take 18000. Rounding keeps a product that
    // falls just under a whole number from losing a level.
    waveform->levels.assign(static_cast<std::size_t>(std::lround(seconds * 100)), 0.0F);
    waveform->attacks = std::move(attacks);
    return waveform;
}

// Numbers count from 0, while the tag shows one more: bar(2, 1) is labelled "2".
Handle bar(double tabTime, int number, bool pinned = false) { return Handle{tabTime, number, pinned}; }

// Calls that went out of the strip.
struct Calls {
    std::vector<double> seeks;
    std::vector<Handle> selects;
    std::vector<std::pair<Handle, double>> drops;
    // One for each grab; it stays there while the dragged time does not change.
    int feedback = 0;
    // The altHeld callback reads this at the moment of the call, so a test can switch it between
    // gestures or single calls.
    bool alt = false;

    // The callbacks hold `this`, so the Calls object must stay in place for as long as the strip
    // is used.
    void attach(SyncStrip& strip) {
        strip.onSeek = [this](double t) { seeks.push_back(t); };
        strip.onSelect = [this](const Handle& h) { selects.push_back(h); };
        strip.onDrop = [this](const Handle& h, double t) { drops.emplace_back(h, t); };
        strip.onSelectionFeedback = [this] { ++feedback; };
        strip.altHeld = [this] { return alt; };
    }
};

// A press at `from`, moved to each point in turn and let go at the last.
void dragThrough(SyncStrip& strip, QPointF from, const std::vector<QPointF>& path) {
    SyncStrip::Drag drag{from, from};
    // The press goes in as a change without movement, because this is where the strip decides
    // between a handle and a pan. An empty path therefore makes a plain click.
    strip.dragChanged(drag, strip.shownStart(kWidth), kWidth);
    for (const QPointF& to : path) {
        drag.location = to;
        // The shown start is asked for again before each event, since a pan has moved it in the
        // meantime.
        strip.dragChanged(drag, strip.shownStart(kWidth), kWidth);
    }
    strip.dragEnded(drag);
}

// A strip over a 180 s recording, the tab 2 s ahead of it (tab = recording + 2), zoom 120.
SyncStrip stripOverASong() {
    SyncStrip strip;
    strip.waveform = waveformOf(180);
    strip.map = TabTimeMap({}, 2.0);
    return strip;
}

}  // namespace

TEST(SyncStripView, FollowsThePlayPositionAThirdOfTheWayAcross) {
    SyncStrip strip = stripOverASong();
    strip.viewStart = 50;
    EXPECT_DOUBLE_EQ(strip.shownStart(kWidth), 50) << "not playing: the editor's start";

    strip.clockTime = 10;
    strip.playingChanged(true, kWidth);
    EXPECT_TRUE(strip.following());
    // A third of the width is 600 / 3 / 120 = 1.667 s, so at 10 s the view starts at 8.333 and the
    // start of 50 set before is ignored.
    EXPECT_NEAR(strip.shownStart(kWidth), 10 - 600.0 / 360, 1e-12);
    EXPECT_NEAR((strip.clockTime - strip.shownStart(kWidth)) * strip.pointsPerSecond, 200, 1e-9) << "play line";

    // 1 − 1.667 would lie before the recording. Following holds the start at 0, and the play line
    // moves left to x 120 instead.
    strip.clockTime = 1;
    EXPECT_EQ(strip.shownStart(kWidth), 0) << "near the start of the song";
    EXPECT_NEAR((strip.clockTime - strip.shownStart(kWidth)) * strip.pointsPerSecond, 120, 1e-9);

    strip.clockTime = 10;
    const double shown = strip.shownStart(kWidth);
    strip.playingChanged(false, kWidth);
    // Stopping writes the shown start over the old 50; otherwise the picture would jump there.
    EXPECT_NEAR(strip.viewStart, 8.3333, 1e-4) << "stopping keeps the picture where it was";
    EXPECT_DOUBLE_EQ(strip.shownStart(kWidth), shown);
    EXPECT_TRUE(strip.following()) << "until a gesture takes over";

    strip.scrollWheel(ScrollWheel{0, 12, {300, 80}, false}, kWidth);
    EXPECT_FALSE(strip.following());
    strip.playingChanged(true, kWidth);
    EXPECT_TRUE(strip.following()) << "the next start of playback follows again";
}

TEST(SyncStripView, LabelsBarsNoCloserThanAbout28Points) {
    SyncStrip strip;
    for (int b = 0; b < 20; ++b) strip.handles.push_back(bar(2.0 * b, b));
    // Goes in between bar 4 (tab 8) and bar 5 (tab 10), so from here on a bar's index in the list
    // is one more than its number.
    strip.handles.insert(strip.handles.begin() + 5, Handle{9.0, std::nullopt, true});  // a point on no bar line
    struct Case {
        double pps;
        int every;
    };
    // Bars of 2 s: 30 points at 15 pt/s, 10 points at 5 pt/s, 60 points at 30 pt/s.
    for (const Case c : {Case{15, 1}, Case{5, 3}, Case{30, 1}, Case{13, 2}}) {
        // The step is the smallest that spaces labels about 28 points apart: 10-point bars need 3
        // (30 points), and the 26-point bars at 13 pt/s just miss and need 2.
        strip.pointsPerSecond = c.pps;
        EXPECT_EQ(strip.labelEvery(), c.every) << c.pps << " pt/s";
    }

    strip.pointsPerSecond = 5;
    std::vector<int> labelled;
    for (const Handle& h : strip.handles)
        if (h.bar && SyncStripPainter::tagText(h, strip.isEmphasised(h), strip.labelEvery())) labelled.push_back(*h.bar);
    // The step counts bar numbers, not places in the list, so the extra point at index 5 does not
    // shift the labels.
    EXPECT_EQ(labelled, (std::vector<int>{0, 3, 6, 9, 12, 15, 18}));
    // A point on no bar line has no number to show and gets a dot, whatever the step.
    EXPECT_EQ(SyncStripPainter::tagText(strip.handles[5], false, 3), QStringLiteral("•"));
    EXPECT_EQ(SyncStripPainter::tagText(bar(2, 1), false, 3), std::nullopt);
    EXPECT_EQ(SyncStripPainter::tagText(bar(2, 1), true, 3), QStringLiteral("2")) << "emphasised: always";

    strip.handles[2].pinned = true;  // bar 2
    // Half a millisecond off the handle at tab 8: the selected time is matched with a tolerance,
    // not for equality.
    strip.selected = 8.0005;         // bar 4
    EXPECT_TRUE(strip.isEmphasised(strip.handles[2]));
    EXPECT_TRUE(strip.isEmphasised(strip.handles[4]));
    EXPECT_FALSE(strip.isEmphasised(strip.handles[3]));

    // The typical width is the upper middle gap between bar handles, not disturbed by the odd one.
    SyncStrip uneven;
    uneven.pointsPerSecond = 10;
    uneven.handles = {bar(0, 0), bar(1, 1), bar(3, 2), bar(6, 3), bar(10, 4)};  // gaps 1, 2, 3, 4
    // With an even count of gaps the upper of the two middle ones counts: 3 s · 10 = 30 points.
    // The mean of 2.5 s would give 25.
    EXPECT_DOUBLE_EQ(uneven.barWidth(), 30);
    uneven.handles.resize(1);
    EXPECT_DOUBLE_EQ(uneven.barWidth(), 100) << "no gap";
    EXPECT_EQ(uneven.labelEvery(), 1) << "fewer than 2 handles";
}

TEST(SyncStripView, ADraggedHandleReadsItsTime) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The time is rounded to hundredths before it is split into minutes and seconds. 59.999 thus
    // becomes 1:00.00; split first, it would read 0:60.00.
    for (const Case c : {Case{65.25, "1:05.25"}, Case{0, "0:00.00"}, Case{9.5, "0:09.50"}, Case{59.999, "1:00.00"},
                         Case{600.004, "10:00.00"}, Case{3599.99, "59:59.99"}})
        EXPECT_EQ(SyncStripPainter::timeLabel(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    const Handle bar11 = bar(68, 11);  // at 66 s of recording
    SyncStrip held = stripOverASong();
    held.pointsPerSecond = 100;
    held.viewStart = 60;
    held.handles = {bar11};
    // The line is at (66 − 60) · 100 = 600, right under the press, so the handle follows the
    // pointer without an offset.
    SyncStrip::Drag drag{{600, 10}, {600, 10}};
    held.dragChanged(drag, 60, kWidth);
    drag.location = {525, 12};
    held.dragChanged(drag, 60, kWidth);
    ASSERT_TRUE(held.dragTime());
    // x 525 is 60 + 5.25 s. There are no attacks in this waveform and no pinned neighbours, so
    // neither snapping nor bounds change it.
    EXPECT_DOUBLE_EQ(*held.dragTime(), 65.25);
    // While held, the handle is shown at the dragged time and not at its mapped 66 s.
    EXPECT_DOUBLE_EQ(held.shownTime(bar11), 65.25);
    EXPECT_EQ(SyncStripPainter::timeLabel(*held.dragTime()), QStringLiteral("1:05.25"));
    // 11 is no multiple of 5, so the label appears only because a dragged handle counts as
    // emphasised.
    EXPECT_EQ(SyncStripPainter::tagText(bar11, held.isEmphasised(bar11), 5), QStringLiteral("12"));
}

TEST(SyncStripGestures, TakesAHandleOnlyNearItsLineInTheTopZone) {
    SyncStrip strip = stripOverASong();
    strip.viewStart = 10;
    strip.pointsPerSecond = 100;  // x = (tab − 2 − 10) · 100
    strip.handles = {bar(14, 0), bar(14.25, 1), bar(15, 2)};  // lines at 200, 225 and 300
    struct Case {
        QPointF press;
        std::optional<int> grabbed;  // bar, none for a pan
        const char* what;
    };
    // Both limits are exclusive: a handle is taken less than 22 points from its line and less than
    // 36 points down. At 212.5 both lines are 12.5 points away, and the tie goes to the earlier.
    const std::vector<Case> cases = {
        {{212.5, 10}, 0, "midway between two lines: the earlier"},
        {{200, 35.9}, 0, "on a line inside the zone"},
        {{200, 36}, std::nullopt, "36 points down: a pan"},
        {{225, 40}, std::nullopt, "on a line, 40 points down: a pan"},
        {{321.9, 5}, 2, "21.9 points after a line"},
        {{322, 5}, std::nullopt, "22 points after a line"},
        {{178.1, 5}, 0, "21.9 points before a line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each press, since a grab left over from the case before would decide
        // the next one.
        SyncStrip s = strip;
        s.dragChanged(SyncStrip::Drag{c.press, c.press}, s.shownStart(kWidth), kWidth);
        // The press alone must settle the grab, before the pointer has moved.
        ASSERT_TRUE(s.grab());
        if (c.grabbed) {
            const auto* held = std::get_if<SyncStrip::HandleGrab>(&*s.grab());
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(held->handle.bar, c.grabbed);
        } else {
            const auto* pan = std::get_if<SyncStrip::PanGrab>(&*s.grab());
            ASSERT_NE(pan, nullptr);
            // The pan keeps the start at the moment of the press, from which later positions are
            // measured.
            EXPECT_EQ(pan->viewStart, 10);
        }
    }
    EXPECT_FALSE(strip.handleAt(100, 10)) << "nothing near";
}

TEST(SyncStripGestures, ADraggedHandleStaysBetweenItsPinnedNeighbours) {
    SyncStrip strip;
    strip.waveform = waveformOf(30);
    strip.map = TabTimeMap({}, -1.0);  // recording = tab + 1
    // In recording time the handles are at 5, 10, 11, 12 and 14 s.
    strip.handles = {bar(4, 2), bar(9, 4, true), bar(10, 5), bar(11, 6, true), bar(13, 7)};
    struct Case {
        // The place in strip.handles, not the bar number.
        std::size_t handle;
        double time;
        double bounded;
    };
    // The pinned ones sit at 10 s and 12 s of recording.
    for (const Case c : {Case{2, 9.0, 10.05}, Case{2, 13.0, 11.95}, Case{2, 11.2, 11.2}, Case{0, -3, 0},
                         Case{0, 20, 9.95}, Case{4, 50, 30}, Case{4, 5, 12.05}, Case{1, 0, 0}, Case{1, 11.99, 11.95},
                         Case{3, 9, 10.05}, Case{3, 40, 30}})
        EXPECT_NEAR(strip.bounded(c.time, strip.handles[c.handle]), c.bounded, 1e-12)
            << "handle " << c.handle << " at " << c.time;

    // Crowded neighbours: the lower bound wins.
    SyncStrip crowded;
    crowded.waveform = waveformOf(30);
    // The bounds cross here: 10 + 0.05 = 10.05 below and 10.08 − 0.05 = 10.03 above. Both checks
    // must therefore give 10.05.
    crowded.handles = {bar(10, 0, true), bar(10.05, 1), bar(10.08, 2, true)};
    EXPECT_NEAR(crowded.bounded(3, crowded.handles[1]), 10.05, 1e-12);
    EXPECT_NEAR(crowded.bounded(20, crowded.handles[1]), 10.05, 1e-12);

    // Through a whole drag: the drop is bounded too.
    Calls calls;
    calls.attach(strip);
    strip.pointsPerSecond = 100;
    strip.viewStart = 5;  // handle 2 (recording 11 s) at x 600
    // x 900 is 5 + 9 = 14 s, past the pinned handle at 12, so the drop is held at 11.95.
    dragThrough(strip, {600, 20}, {{700, 20}, {900, 25}});
    ASSERT_EQ(calls.drops.size(), 1U);
    // The strip reports the handle as it was grabbed and leaves its own list alone; moving it is
    // up to the receiver of the drop.
    EXPECT_EQ(calls.drops[0].first, strip.handles[2]);
    EXPECT_NEAR(calls.drops[0].second, 11.95, 1e-12);
}

TEST(SyncStripGestures, SnapsToANearAttackUnlessAltIsHeld) {
    SyncStrip strip;
    strip.waveform = waveformOf(20, {4.0, 5.0, 6.0});
    strip.pointsPerSecond = 100;
    Calls calls;
    calls.attach(strip);
    struct Case {
        double time;
        bool alt;
        double snapped;
    };
    // The reach is 12 points, 0.12 s at this zoom: 5.11 snaps to 5.0 and 5.13 stays.
    for (const Case c : {Case{5.11, false, 5.0}, Case{5.13, false, 5.13}, Case{4.89, false, 5.0}, Case{5.11, true, 5.11},
                         Case{5.0, true, 5.0}, Case{5.5, false, 5.5}, Case{0.5, false, 0.5}, Case{6.1, false, 6.0}}) {
        calls.alt = c.alt;
        EXPECT_DOUBLE_EQ(strip.snapped(c.time), c.snapped) << c.time << (c.alt ? " with Alt" : "");
    }
    calls.alt = false;
    // The reach is in points, so zooming out widens it in seconds.
    strip.pointsPerSecond = 20;  // 12 points are 0.6 s: 4.5 is equally near 4 and 5
    EXPECT_DOUBLE_EQ(strip.snapped(4.5), 4.0) << "the earlier of two equally near";
    strip.waveform = waveformOf(20);
    EXPECT_DOUBLE_EQ(strip.snapped(5.01), 5.01) << "no attacks";
}

TEST(SyncStripGestures, ClicksSelectOrSeekAndDragsDropOrPan) {
    SyncStrip strip;
    strip.waveform = waveformOf(100, {10.0});
    strip.viewStart = 8;
    // No map is set, so tab and recording times agree: (10 − 8) · 120 = 240.
    strip.handles = {bar(10, 4)};  // at x 240
    Calls calls;
    calls.attach(strip);

    dragThrough(strip, {300, 80}, {{301, 81}});
    ASSERT_EQ(calls.seeks.size(), 1U);
    // 8 + 300 / 120 = 10.5. The pan of one point moved the picture along with the pointer, so the
    // time beneath it did not change.
    EXPECT_NEAR(calls.seeks[0], 10.5, 1e-12) << "a click on the waveform seeks to the time under the pointer";
    strip.viewStart = 8;  // the click panned a point

    dragThrough(strip, {240, 10}, {});
    dragThrough(strip, {240, 10}, {{243.5, 10}});
    EXPECT_EQ(calls.selects.size(), 2U) << "a click, and a drag of 3.5 points, select";
    EXPECT_TRUE(calls.drops.empty());
    EXPECT_EQ(calls.feedback, 2) << "one for each grab";

    // Alt switches snapping off; otherwise the attack at 10 s, only 5 points away, would pull the
    // drop back to it.
    calls.alt = true;
    dragThrough(strip, {240, 10}, {{242, 10}, {245, 10}});
    ASSERT_EQ(calls.drops.size(), 1U) << "a drag of 5 points drops";
    EXPECT_NEAR(calls.drops[0].second, 8 + 245.0 / 120, 1e-12) << "where it was shown";
    EXPECT_EQ(calls.selects.size(), 2U);
    EXPECT_EQ(calls.feedback, 3) << "the grab; the first dragged time is no change";
    EXPECT_FALSE(strip.grab());
    EXPECT_FALSE(strip.dragTime()) << "drawn at its mapped time again";

    calls.alt = false;
    calls.feedback = 0;
    // The positions are 9 to 11 points from the attack at x 240, within the reach of 12, so each
    // gives 10.0.
    dragThrough(strip, {240, 10}, {{250, 10}, {251, 10}, {249, 10}});
    ASSERT_EQ(calls.drops.size(), 2U);
    EXPECT_DOUBLE_EQ(calls.drops[1].second, 10.0) << "snapped back onto the attack";
    EXPECT_EQ(calls.feedback, 1) << "snapped every time: the dragged time never changed";

    // A pan follows the pointer from the first event and seeks nothing.
    dragThrough(strip, {300, 80}, {{302, 80}, {360, 80}});
    // The distance is taken from the press: 60 points make 0.5 s, and the event at 302 is not
    // added on top.
    EXPECT_NEAR(strip.viewStart, 8 - 60.0 / 120, 1e-12);
    EXPECT_EQ(calls.seeks.size(), 1U);
    // A vertical drag of 4 points is no click.
    dragThrough(strip, {300, 80}, {{300, 84}});
    EXPECT_EQ(calls.seeks.size(), 1U);

    // A cancelled drag leaves nothing behind and calls nothing.
    strip.dragChanged(SyncStrip::Drag{{240, 10}, {300, 10}}, strip.viewStart, kWidth);
    strip.dragCancelled();
    EXPECT_FALSE(strip.grab());
    EXPECT_FALSE(strip.dragTime());
    EXPECT_EQ(calls.drops.size(), 2U);
}

TEST(SyncStripGestures, PinchZoomsAboutTheMiddleWithinLimits) {
    struct Case {
        double magnification;
        double zoom;
    };
    // The zoom is limited to 15 to 800 points a second: 120 · 10 = 1200 becomes 800, and 120 · 0.1
    // = 12 becomes 15.
    for (const Case c : {Case{10, 800}, Case{0.1, 15}, Case{2, 240}, Case{0.5, 60}}) {
        SyncStrip strip = stripOverASong();
        strip.viewStart = 50;
        const double middle = 50 + 300.0 / 120;
        // The first event records 120 as the base. Later magnifications apply to that base and not
        // to the zoom reached so far, so they must not be multiplied up.
        strip.pinchChanged(1.0, 50, kWidth);
        strip.pinchChanged(c.magnification, 50, kWidth);
        EXPECT_DOUBLE_EQ(strip.pointsPerSecond, c.zoom) << c.magnification;
        EXPECT_NEAR(strip.viewStart + 300 / strip.pointsPerSecond, middle, 1e-9) << "the middle stays in the middle";
        EXPECT_EQ(strip.zoomBase(), 120);
        strip.pinchFinished();
        EXPECT_FALSE(strip.zoomBase());
    }
    // At the very start the start clamp moves the middle.
    SyncStrip strip = stripOverASong();
    strip.viewStart = -1;
    // The middle was at 1.5 s. At 60 points a second half a view is 5 s, so keeping it there would
    // need a start of −3.5, below the limit of −1.
    strip.pinchChanged(0.5, -1, kWidth);
    EXPECT_DOUBLE_EQ(strip.pointsPerSecond, 60);
    EXPECT_DOUBLE_EQ(strip.viewStart, -1);

    // A pinch during playback starts from the picture in view.
    SyncStrip playing = stripOverASong();
    playing.clockTime = 100;
    playing.playingChanged(true, kWidth);
    const double shown = playing.shownStart(kWidth);
    playing.pinchChanged(1.0, shown, kWidth);
    // Following has to end here, as it would otherwise go on setting the start from the clock and
    // override the pinch.
    EXPECT_FALSE(playing.following());
    EXPECT_DOUBLE_EQ(playing.viewStart, shown);
}

TEST(SyncStripGestures, TheWheelScrollsOrZoomsAboutThePointer) {
    SyncStrip strip = stripOverASong();
    strip.viewStart = 50;
    const double under = 50 + 150.0 / 120;  // the time under x 150
    // With the zoom flag set, deltaY counts as percent: 120 · (1 + 10 / 100) = 132.
    strip.scrollWheel(ScrollWheel{0, 10, {150, 60}, true}, kWidth);
    EXPECT_NEAR(strip.pointsPerSecond, 132, 1e-9);
    EXPECT_NEAR(strip.viewStart + 150 / strip.pointsPerSecond, under, 1e-9) << "the time under the pointer stays";
    // The factor 1 − 100 / 100 is 0, which the lower zoom limit catches.
    strip.scrollWheel(ScrollWheel{500, -100, {150, 60}, true}, kWidth);
    EXPECT_DOUBLE_EQ(strip.pointsPerSecond, 15) << "deltaY −100 or less; deltaX is ignored";
    strip.scrollWheel(ScrollWheel{0, 10000, {150, 60}, true}, kWidth);
    EXPECT_DOUBLE_EQ(strip.pointsPerSecond, 800);

    strip.pointsPerSecond = 100;
    strip.viewStart = 50;
    // Without the flag the delta is in points: 30 at 100 points a second move the start by 0.3 s.
    strip.scrollWheel(ScrollWheel{0, 30, {150, 60}, false}, kWidth);
    EXPECT_DOUBLE_EQ(strip.viewStart, 49.7) << "scrolling up shows earlier times";
    // The deltas are compared by size without sign, so −50 beats 30 and moves the start 0.5 s
    // later.
    strip.scrollWheel(ScrollWheel{-50, 30, {150, 60}, false}, kWidth);
    EXPECT_DOUBLE_EQ(strip.viewStart, 50.2) << "the larger delta decides";
    EXPECT_DOUBLE_EQ(strip.pointsPerSecond, 100);
}

TEST(SyncStripGestures, TheStartStaysWithinASecondBeforeAndHalfAViewAfter) {
    SyncStrip strip = stripOverASong();
    struct Case {
        double start;
        double clamped;
    };
    // Half a view at this zoom is 2.5 s, so the latest start is 180 − 2.5 = 177.5.
    for (const Case c : {Case{-5, -1}, Case{-1, -1}, Case{90, 90}, Case{177.5, 177.5}, Case{178, 177.5}, Case{1e9, 177.5}})
        EXPECT_DOUBLE_EQ(strip.clampedStart(c.start, kWidth, 120), c.clamped) << c.start;
    strip.waveform = waveformOf(1);
    EXPECT_DOUBLE_EQ(strip.clampedStart(-5, kWidth, 120), -1);
    // 1 − 2.5 would put the latest start at −1.5, below the earliest of −1. The upper limit is
    // therefore kept at 0 or more.
    EXPECT_DOUBLE_EQ(strip.clampedStart(0.5, kWidth, 120), 0) << "a 1 s recording: at most 0";
    strip.waveform.reset();
    EXPECT_DOUBLE_EQ(strip.clampedStart(3, kWidth, 120), 0) << "no waveform: a duration of 0";

    // Panning and wheeling respect it.
    SyncStrip panned = stripOverASong();
    panned.viewStart = 0;
    // 300 points to the right ask for a start of −2.5 and get −1.
    dragThrough(panned, {300, 80}, {{600, 80}});
    EXPECT_DOUBLE_EQ(panned.viewStart, -1);
    panned.scrollWheel(ScrollWheel{0, -100000, {0, 0}, false}, kWidth);
    EXPECT_DOUBLE_EQ(panned.viewStart, 177.5);
}

TEST(SyncStripGestures, AWheelWhileFollowingTakesOverTheShownStart) {
    SyncStrip strip = stripOverASong();
    strip.viewStart = 3;  // an old start, long left behind
    strip.clockTime = 60;
    strip.playingChanged(true, kWidth);
    const double shown = strip.shownStart(kWidth);
    // −12 points at 120 points a second show 0.1 s later, counted from the 58.333 in view and not
    // from the old start of 3.
    strip.scrollWheel(ScrollWheel{0, -12, {300, 80}, false}, kWidth);
    EXPECT_FALSE(strip.following());
    EXPECT_DOUBLE_EQ(strip.viewStart, shown + 0.1) << "moved by the delta from the picture in view";
    // A strip still following would now start a second later, at 59.333.
    strip.clockTime = 61;
    EXPECT_DOUBLE_EQ(strip.shownStart(kWidth), shown + 0.1) << "no longer following";

    // So does a drag, from its first event.
    SyncStrip dragged = stripOverASong();
    dragged.clockTime = 60;
    dragged.playingChanged(true, kWidth);
    const double before = dragged.shownStart(kWidth);
    // Even a press without movement ends following. It takes over the start in view, so the
    // picture does not jump under the pointer.
    dragged.dragChanged(SyncStrip::Drag{{300, 80}, {300, 80}}, before, kWidth);
    EXPECT_FALSE(dragged.following());
    EXPECT_DOUBLE_EQ(dragged.viewStart, before);
}
