/*
 * Turns drags, pinches and the wheel into a new start in view, a new zoom, or a seek, select or
 * drop callback. The first dragChanged() call settles whether a handle or the view is held, later
 * calls move it, and dragEnded() or dragCancelled() lets go. While playback is followed the drawn
 * start differs from viewStart, so each gesture first copies the drawn one into viewStart and
 * moves on from there. Handles are kept in tab time and go through the map to be placed or hit.
 */
#include "app/alignment/SyncStrip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace harmolade {

namespace {

constexpr double kFollowFraction = 3;      // the play position sits a third of the way across
constexpr double kLabelSpacing = 28;       // points between bar numbers at least
constexpr double kTypicalBarWidth = 100;   // points, while there is nothing to measure
constexpr double kWheelZoomStep = 0.01;    // zoom factor per unit of vertical wheel delta
constexpr double kEarliestStart = -1;      // seconds of lead-in the strip may show

}  // namespace

double SyncStrip::shownStart(double width) const {
    // At 600 points wide and 120 points per second the view starts 600 / 360 = 1.67 s before the
    // play position, which puts that at x = 200. Near the beginning the start stays at 0 and the
    // position moves across instead.
    if (following_ && isPlaying) return std::max(0.0, clockTime - width / (kFollowFraction * pointsPerSecond));
    return viewStart;
}

bool SyncStrip::isDragged(const Handle& handle) const {
    // The grab holds a copy and the handle list may be replaced during a drag, so handles are
    // matched by tab time, not by address.
    const auto* held = grab_ ? std::get_if<HandleGrab>(&*grab_) : nullptr;
    return held && std::fabs(held->handle.tabTime - handle.tabTime) <= kSameHandle;
}

bool SyncStrip::isSelected(const Handle& handle) const {
    return selected && std::fabs(*selected - handle.tabTime) <= kSameHandle;
}

double SyncStrip::shownTime(const Handle& handle) const {
    if (dragTime_ && isDragged(handle)) return *dragTime_;
    return map.audioTime(handle.tabTime);
}

double SyncStrip::barWidth() const {
    std::vector<double> gaps;
    const Handle* previous = nullptr;
    for (const Handle& handle : handles) {
        // User points between bars are passed over, or they would split a bar into shorter gaps.
        if (!handle.bar) continue;
        if (previous) gaps.push_back(handle.tabTime - previous->tabTime);
        previous = &handle;
    }
    if (gaps.empty()) return kTypicalBarWidth;
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    // Only the middle element has to be in place, so no full sort is needed. Gaps of 2, 2, 3 and 4
    // s pick index 2, so 3 s, or 360 points at a zoom of 120.
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle * pointsPerSecond;
}

// Bars 10 points wide give ceil(28 / 10) = 3, a number on every third bar; bars of 28 points or
// more give 1.
int SyncStrip::labelEvery() const {
    const double width = handles.size() < 2 ? kTypicalBarWidth : std::max(1.0, barWidth());
    // A NaN width (a broken handle list) labels every bar rather than none.
    const double every = std::ceil(kLabelSpacing / width);
    return every >= 1 && every < 1e6 ? static_cast<int>(every) : 1;
}

void SyncStrip::playingChanged(bool playing, double width) {
    isPlaying = playing;
    if (playing) {
        following_ = true;
    } else if (following_) {
        // isPlaying is already false here, so shownStart() would return the old viewStart; the
        // followed start is worked out again to keep the view from jumping.
        viewStart = std::max(0.0, clockTime - width / (kFollowFraction * pointsPerSecond));
    }
}

void SyncStrip::leaveFollowMode(double shownStart) {
    if (following_ && isPlaying) viewStart = shownStart;
    following_ = false;
}

void SyncStrip::dragChanged(const Drag& drag, double shownStart, double width) {
    if (!grab_) {
        leaveFollowMode(shownStart);
        if (drag.start.y() < kGrabZone) {
            // viewStart is the drawn start by now, because leaveFollowMode() has just run.
            if (auto handle = handleAt(drag.start.x(), viewStart)) {
                grab_ = HandleGrab{*handle};
                selectionFeedback();
            }
        }
        if (!grab_) grab_ = PanGrab{viewStart};
    }
    const double dx = drag.translation().x();
    if (const auto* held = std::get_if<HandleGrab>(&*grab_)) {
        // Until the pointer has moved further than this, dragTime_ stays empty and the release
        // drops nothing. Coming back within the threshold later keeps the last dragged time.
        if (std::fabs(dx) <= kMoveThreshold) return;
        // The strip does not scroll under a dragged handle: viewStart is the start in view.
        const double time = bounded(snapped(viewStart + drag.location.x() / pointsPerSecond), held->handle);
        if (!dragTime_) {
            dragTime_ = time;
        } else if (*dragTime_ != time) {
            selectionFeedback();
            dragTime_ = time;
        }
    } else {
        const auto& pan = std::get<PanGrab>(*grab_);
        // Measured from where the pan began, not from the last move, so dragging past an end and
        // back returns to the same view. A drag of 240 points to the right at zoom 120 shows 2 s
        // earlier.
        viewStart = clampedStart(pan.viewStart - dx / pointsPerSecond, width, pointsPerSecond);
    }
}

void SyncStrip::dragEnded(const Drag& drag) {
    const QPointF moved = drag.translation();
    const bool click = std::fabs(moved.x()) < kClickSlop && std::fabs(moved.y()) < kClickSlop;
    // Both are cleared before a callback runs, so an editor that updates the strip from onSelect
    // or onDrop finds no drag in progress.
    const std::optional<Grab> grab = std::exchange(grab_, std::nullopt);
    const std::optional<double> dropped = std::exchange(dragTime_, std::nullopt);
    if (!grab) return;
    if (const auto* held = std::get_if<HandleGrab>(&*grab)) {
        // The click test comes first: a handle moved 3.5 points sideways may already have a
        // dragged time, yet its release selects it and drops nothing.
        if (click) {
            if (onSelect) onSelect(held->handle);
        } else if (dropped) {
            if (onDrop) onDrop(held->handle, *dropped);
        }
    } else if (click && onSeek) {
        onSeek(viewStart + drag.location.x() / pointsPerSecond);
    }
}

void SyncStrip::dragCancelled() {
    grab_.reset();
    dragTime_.reset();
}

void SyncStrip::pinchChanged(double magnification, double shownStart, double width) {
    if (!zoomBase_) {
        zoomBase_ = pointsPerSecond;
        // The pinch takes over the start in view whether or not the strip was following.
        viewStart = shownStart;
        following_ = false;
    }
    const double anchor = width / 2;
    const double oldZoom = pointsPerSecond;
    // The magnification counts from the start of the pinch, so it multiplies the zoom held then;
    // applying it to the current zoom would compound it.
    const double zoom = std::clamp(magnification * *zoomBase_, kMinZoom, kMaxZoom);
    pointsPerSecond = zoom;
    // Keeps the time in the middle of the view in place. Going from 120 to 180 at 600 wide moves
    // the start by 300 / 120 - 300 / 180 = 0.83 s.
    viewStart = clampedStart(viewStart + anchor / oldZoom - anchor / zoom, width, zoom);
}

void SyncStrip::pinchFinished() { zoomBase_.reset(); }

void SyncStrip::scrollWheel(const ScrollWheel& wheel, double width) {
    leaveFollowMode(shownStart(width));
    const double oldZoom = pointsPerSecond;
    if (wheel.zoom) {
        // The time under the pointer stays under the pointer.
        const double x = wheel.location.x();
        // A delta of 10 takes zoom 120 to 132. A delta of -100 or below makes the factor zero or
        // negative, which the clamp turns into kMinZoom.
        const double zoom = std::clamp((1 + wheel.deltaY * kWheelZoomStep) * oldZoom, kMinZoom, kMaxZoom);
        pointsPerSecond = zoom;
        viewStart = clampedStart(viewStart + x / oldZoom - x / zoom, width, zoom);
    } else {
        // The axis with the larger movement scrolls, so a sideways wheel works as well as a
        // vertical one.
        const double delta = std::fabs(wheel.deltaX) > std::fabs(wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
        viewStart = clampedStart(viewStart - delta / oldZoom, width, oldZoom);
    }
}

std::optional<Handle> SyncStrip::handleAt(double x, double start) const {
    const Handle* nearest = nullptr;
    double nearestDistance = kGrabReach;
    for (const Handle& handle : handles) {
        const double distance = std::fabs((map.audioTime(handle.tabTime) - start) * pointsPerSecond - x);
        // The strict comparison leaves out a handle exactly kGrabReach away and gives a tie to the
        // earlier one in the list.
        if (distance < nearestDistance) {
            nearest = &handle;
            nearestDistance = distance;
        }
    }
    if (!nearest) return std::nullopt;
    return *nearest;
}

double SyncStrip::snapped(double time) const {
    if (!waveform || waveform->attacks.empty() || (altHeld && altHeld())) return time;
    const auto& attacks = waveform->attacks;
    // The binary search needs the attacks in ascending order; the nearest is then either this one
    // or the one before it.
    const auto after = std::lower_bound(attacks.begin(), attacks.end(), time);
    double nearest = after == attacks.end() ? attacks.back() : *after;
    // The earlier of two equally near attacks.
    if (after != attacks.begin() && std::fabs(*(after - 1) - time) <= std::fabs(nearest - time)) nearest = *(after - 1);
    // The reach is fixed in points, so it shrinks in time as the zoom grows: 0.1 s at 120, 0.015 s
    // at 800.
    return std::fabs(nearest - time) < kSnapReach / pointsPerSecond ? nearest : time;
}

// Relies on handles in ascending tab time: the last pinned one before the handle leaves its mark
// in lower, and the first one after it sets upper.
double SyncStrip::bounded(double time, const Handle& handle) const {
    double lower = 0;
    std::optional<double> upper;
    for (const Handle& other : handles) {
        if (!other.pinned || std::fabs(other.tabTime - handle.tabTime) <= kSameHandle) continue;
        if (other.tabTime < handle.tabTime) {
            lower = map.audioTime(other.tabTime) + kPinnedMargin;
        } else if (!upper) {
            upper = map.audioTime(other.tabTime) - kPinnedMargin;
        }
    }
    // Neighbours closer than two margins would cross the limits, and then the lower one wins: pins
    // at 10.00 and 10.06 s give 10.05 and 10.01, so the result is 10.05.
    const double top = std::max(lower, upper.value_or(duration()));
    return std::min(std::max(time, lower), top);
}

// The latest start puts the recording's end in the middle of the view: 60 s at 600 wide and zoom
// 120 stops at 57.5. A recording shorter than half the view stops at 0.
double SyncStrip::clampedStart(double start, double width, double zoom) const {
    return std::min(std::max(start, kEarliestStart), std::max(0.0, duration() - width / (2 * zoom)));
}

}  // namespace harmolade
