/*
 * Converts between recording time and positions on the bar. The constructor replaces unusable
 * sizes and durations once, and the layer methods then build on xOf, so they share one scale and
 * one clamping rule. dragValue runs that mapping backwards, while adjusted works in seconds alone.
 */
#include "app/song/transport/ScrubberGeometry.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

constexpr double kShortestDuration = 0.1;
constexpr double kShortestTricky = 3;
constexpr double kShortestLoop = 4;
constexpr double kNotchAfter = 0.5;
constexpr double kThumbSize = 20;
constexpr double kSyncPointDrop = 14;

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// The inset must be set before the usable width that is worked out from it. A full bar 320 wide
// keeps 320 − 2 × 10 = 300 to draw on.
ScrubberGeometry::ScrubberGeometry(double width, double height, double duration, bool compact)
    : compact_(compact),
      inset_(compact ? 0 : 10),
      usableWidth_(std::max(finiteOr(width, 0) - 2 * inset_, 1.0)),
      centreY_(compact ? finiteOr(height, kCompactHeight) * 0.5 : 13),
      safeDuration_(std::max(finiteOr(duration, 0), kShortestDuration)) {}

double ScrubberGeometry::xOf(double seconds) const {
    const double fraction = seconds / safeDuration_;
    // Not greater than 0 also catches a time that is not a number.
    const double clamped = fraction > 0 ? std::min(fraction, 1.0) : 0;
    // With an inset of 10, 300 usable and a duration of 200 s, 50 s lands at 10 + 300 × 0.25 = 85.
    return inset_ + usableWidth_ * clamped;
}

ScrubberShape ScrubberGeometry::track() const {
    return {inset_ + usableWidth_ / 2, centreY_, usableWidth_, barHeight()};
}

ScrubberShape ScrubberGeometry::played(double time) const {
    const double end = xOf(time);
    return {(inset_ + end) / 2, centreY_, std::max(end - inset_, 0.0), barHeight()};
}

ScrubberShape ScrubberGeometry::tricky(ScrubberSpan span) const {
    const double from = xOf(span.lower);
    const double to = xOf(span.upper);
    // A short span is widened about its middle, so one 1 wide is drawn 3 wide and reaches 1
    // further on both sides.
    return {(from + to) / 2, centreY_, std::max(to - from, kShortestTricky), barHeight() + (compact_ ? 1 : 2)};
}

std::optional<ScrubberShape> ScrubberGeometry::sectionNotch(double start) const {
    if (!(start > kNotchAfter)) {
        return std::nullopt;
    }
    return ScrubberShape{xOf(start), centreY_, 2, barHeight() + 2};
}

ScrubberShape ScrubberGeometry::loop(ScrubberSpan span) const {
    const double from = xOf(span.lower);
    const double to = xOf(span.upper);
    return {(from + to) / 2, centreY_, std::max(to - from, kShortestLoop), compact_ ? 7.0 : 14.0, 0.2};
}

ScrubberShape ScrubberGeometry::syncPoint(double audioTime, std::optional<bool> automatic) const {
    const double x = xOf(audioTime);
    const double y = centreY_ + kSyncPointDrop;
    if (automatic.value_or(false)) {
        return {x, y, 2, 4, 0.35};
    }
    return {x, y, 3, 7, 1};
}

std::optional<ScrubberShape> ScrubberGeometry::thumb(double time) const {
    if (compact_) {
        return std::nullopt;
    }
    return ScrubberShape{xOf(time), centreY_, kThumbSize, kThumbSize};
}

std::optional<double> ScrubberGeometry::dragValue(double x) const {
    if (compact_) {
        return std::nullopt;
    }
    // The inverse of xOf: with the same numbers, x = 85 gives 75 / 300 × 200 = 50 s.
    const double value = (finiteOr(x, 0) - inset_) / usableWidth_ * safeDuration_;
    return std::min(safeDuration_, std::max(value, 0.0));
}

std::optional<double> ScrubberGeometry::adjusted(double time, double duration, int steps) const {
    if (compact_) {
        return std::nullopt;
    }
    // Uses the real duration, not the safe one, so a recording that is not loaded adjusts to 0.
    const double top = std::max(finiteOr(duration, 0), 0.0);
    const double moved = finiteOr(time, 0) + kAdjustStep * steps;
    return std::min(top, std::max(moved, 0.0));
}

}  // namespace harmolade
