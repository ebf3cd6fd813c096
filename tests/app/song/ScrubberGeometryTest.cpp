// The position bar's geometry: where each layer sits at a given size, and what drags and
// accessibility adjustments on it seek to, including the unloaded and degenerate cases.

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "app/song/transport/ScrubberGeometry.h"

namespace harmolade {
namespace {

// Fed in below as a width, a duration, a time and a pointer position, because ordinary clamping
// with comparisons can let a NaN through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDuration = 240;  // 4:00

// At the default size the bar keeps 600 of its 620 units after an inset of 10 on each side, so a
// second is 2.5 units wide and 60 s sits at 10 + 150 = 160.
ScrubberGeometry full(double width = 620, double duration = kDuration) {
    return {width, ScrubberGeometry::kFullHeight, duration, false};
}
// The compact bar has no insets and uses the full 620 units, so 60 s sits at 155 instead of 160.
ScrubberGeometry compact(double width = 620, double duration = kDuration) {
    return {width, ScrubberGeometry::kCompactHeight, duration, true};
}

// A missing shape ends only this helper: the test is marked as failed, but the checks after the
// call still run.
void expectShape(const std::optional<ScrubberShape>& shape, const ScrubberShape& expected) {
    ASSERT_TRUE(shape);
    EXPECT_NEAR(shape->centreX, expected.centreX, 1e-9);
    EXPECT_NEAR(shape->centreY, expected.centreY, 1e-9);
    EXPECT_NEAR(shape->width, expected.width, 1e-9);
    EXPECT_NEAR(shape->height, expected.height, 1e-9);
    EXPECT_NEAR(shape->opacity, expected.opacity, 1e-9);
}

TEST(ScrubberGeometry, Frame) {
    struct Case {
        const char* name;
        ScrubberGeometry geometry;
        double inset, usableWidth, centreY, barHeight, safeDuration;
    };
    // The usable width is the width less both insets, but at least 1: 15 - 20 would be -5 and
    // becomes 1. A duration of 0 or NaN becomes 0.1 s, which keeps divisions by either value
    // finite.
    const Case cases[] = {
        {"full", full(), 10, 600, 13, 4, kDuration},
        {"compact", compact(), 0, 620, 3.5, 3, kDuration},
        {"narrower than the insets", full(15), 10, 1, 13, 4, kDuration},
        {"no width at all, compact", compact(0), 0, 1, 3.5, 3, kDuration},
        {"not loaded", full(620, 0), 10, 600, 13, 4, 0.1},
        {"duration not a number", full(620, kNaN), 10, 600, 13, 4, 0.1},
        {"width not a number", full(kNaN), 10, 1, 13, 4, kDuration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.geometry.inset(), c.inset);
        EXPECT_EQ(c.geometry.usableWidth(), c.usableWidth);
        EXPECT_EQ(c.geometry.centreY(), c.centreY);
        EXPECT_EQ(c.geometry.barHeight(), c.barHeight);
        EXPECT_DOUBLE_EQ(c.geometry.safeDuration(), c.safeDuration);
    }
}

TEST(ScrubberGeometry, TimesOutsideTheRecordingSitAtTheEnds) {
    struct Case {
        double time;
        double x;
    };
    const Case cases[] = {
        {-1, 10}, {0, 10}, {60, 160}, {kDuration, 610}, {2 * kDuration, 610}, {kNaN, 10},
        {std::numeric_limits<double>::infinity(), 610}, {-std::numeric_limits<double>::infinity(), 10},
    };
    const ScrubberGeometry geometry = full();
    // Times are clamped before they are placed, so both infinities land on an end of the track,
    // while NaN counts as the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(geometry.xOf(c.time), c.x);
    }
    // Unloaded: every time past 0.1 s is at the right end.
    EXPECT_DOUBLE_EQ(full(620, 0).xOf(0.05), 310);
    EXPECT_DOUBLE_EQ(full(620, 0).xOf(3), 610);
}

TEST(ScrubberGeometry, Layers) {
    const ScrubberGeometry geometry = full();
    // Shapes are given by their centres: the played part at 60 s runs from 10 to 160, hence centre
    // 85 and width 150.
    expectShape(geometry.track(), {310, 13, 600, 4});
    expectShape(geometry.played(60), {85, 13, 150, 4});
    expectShape(geometry.played(-5), {10, 13, 0, 4});
    expectShape(geometry.thumb(60), {160, 13, 20, 20});

    // Spans too short to see are widened about their centre: tricky to 3, loop to 4.
    expectShape(geometry.tricky({60, 60.4}), {160.5, 13, 3, 6});
    // From 160 to 310, which is wide enough to be drawn at its true width.
    expectShape(geometry.tricky({60, 120}), {235, 13, 150, 6});
    expectShape(geometry.loop({60, 60.4}), {160.5, 13, 4, 14, 0.2});
    expectShape(geometry.loop({60, 120}), {235, 13, 150, 14, 0.2});
    EXPECT_EQ(geometry.loopLineWidth(), 1.5);

    // A section starting within the first 0.5 s gets no notch, with 0.5 itself still excluded.
    EXPECT_FALSE(geometry.sectionNotch(0.5));
    EXPECT_FALSE(geometry.sectionNotch(kNaN));
    ASSERT_TRUE(geometry.sectionNotch(0.51));
    expectShape(geometry.sectionNotch(120), {310, 13, 2, 6});

    // Sync points hang below the bar; only a point known to be automatic is the small faint one.
    expectShape(geometry.syncPoint(60, true), {160, 27, 2, 4, 0.35});
    // The centre is 14 below the bar's centre line, 13 + 14 = 27, whatever the height of the mark.
    expectShape(geometry.syncPoint(60, false), {160, 27, 3, 7, 1});
    expectShape(geometry.syncPoint(60, std::nullopt), {160, 27, 3, 7, 1});
}

TEST(ScrubberGeometry, CompactLayers) {
    const ScrubberGeometry geometry = compact();
    expectShape(geometry.track(), {310, 3.5, 620, 3});
    // A span of no length still gets the minimum width, centred on its time.
    expectShape(geometry.tricky({60, 60}), {155, 3.5, 3, 4});
    expectShape(geometry.loop({60, 60}), {155, 3.5, 4, 7, 0.2});
    EXPECT_EQ(geometry.loopLineWidth(), 1);
    EXPECT_FALSE(geometry.thumb(60));
}

TEST(ScrubberGeometry, Dragging) {
    struct Case {
        const char* name;
        ScrubberGeometry geometry;
        double x;
        std::optional<double> value;
    };
    // Dragging is the inverse of xOf: (160 - 10) / 600 * 240 = 60. The unloaded bar ends at its
    // substitute duration of 0.1 s, not at 0.
    const Case cases[] = {
        {"left of the track", full(), 5, 0},
        {"track start", full(), 10, 0},
        {"a quarter in", full(), 160, 60},
        {"right of the track", full(), 700, kDuration},
        {"past the end of an unloaded recording", full(620, 0), 700, 0.1},
        {"pointer position not a number", full(), kNaN, 0},
        {"compact takes no drags", compact(), 160, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> value = c.geometry.dragValue(c.x);
        // Asserted first, so that both optionals hold a value when they are dereferenced below.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}

TEST(ScrubberGeometry, AccessibilityAdjustments) {
    struct Case {
        const char* name;
        ScrubberGeometry geometry;
        double time, duration;
        int steps;
        std::optional<double> value;
    };
    // One step is 5 s, and the result is clamped to the duration passed in: 238 + 5 gives 240 and
    // 2 - 5 gives 0. That argument is used rather than the geometry's substitute 0.1 s, so an
    // unloaded recording stays at 0.
    const Case cases[] = {
        {"increment", full(), 60, kDuration, 1, 65},
        {"decrement", full(), 60, kDuration, -1, 55},
        {"increment near the end stops at the end", full(), 238, kDuration, 1, kDuration},
        {"decrement near the start stops at 0", full(), 2, kDuration, -1, 0},
        {"not loaded", full(620, 0), 0, 0, 1, 0},
        {"duration not a number", full(620, kNaN), 3, kNaN, 1, 0},
        {"compact does nothing", compact(), 60, kDuration, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.geometry.adjusted(c.time, c.duration, c.steps), c.value);
    }
}

}  // namespace
}  // namespace harmolade
