#pragma once
// Where the position bar draws its layers and what a drag or an adjustment on it means, for a bar of
// a given size. Plain arithmetic, so it is tested on its own and the bar's view only places shapes.
//
// The full bar (30 high) has room for the thumb at both ends and takes drags and adjustments; the
// compact bar (7 high) is read-only. A recording that is not loaded yet (duration 0, or not a number)
// is drawn and dragged as 0.1 s long, so nothing divides by zero.

#include <optional>

namespace harmolade {

// A shape on the bar, placed by its centre, in the bar's own coordinates.
struct ScrubberShape {
    double centreX = 0;
    double centreY = 0;
    double width = 0;
    double height = 0;
    double opacity = 1;

    double left() const { return centreX - width / 2; }
    double top() const { return centreY - height / 2; }
    bool operator==(const ScrubberShape&) const = default;
};

// A span of recording time, seconds.
struct ScrubberSpan {
    double lower = 0;
    double upper = 0;
};

class ScrubberGeometry {
public:
    static constexpr double kFullHeight = 30;
    static constexpr double kCompactHeight = 7;
    // How far one accessibility increment or decrement moves, seconds.
    static constexpr double kAdjustStep = 5;

    ScrubberGeometry(double width, double height, double duration, bool compact);

    bool compact() const { return compact_; }
    // Room for the thumb at each end: 0 compact, else 10.
    double inset() const { return inset_; }
    // The track's width, at least 1.
    double usableWidth() const { return usableWidth_; }
    // The bar's centre line from the top.
    double centreY() const { return centreY_; }
    double barHeight() const { return compact_ ? 3 : 4; }
    // The duration used for drawing and dragging: at least 0.1 s.
    double safeDuration() const { return safeDuration_; }

    // The x of a recording time; times before the start or past the end sit at the ends.
    double xOf(double seconds) const;

    // The seven layers, bottom to top.
    ScrubberShape track() const;
    ScrubberShape played(double time) const;
    ScrubberShape tricky(ScrubberSpan span) const;
    // Sections that start in the first half second get no notch: it would sit on the bar's end.
    std::optional<ScrubberShape> sectionNotch(double start) const;
    // The loop's box; its fill is the mark colour at `opacity`, its outline `loopLineWidth` wide.
    ScrubberShape loop(ScrubberSpan span) const;
    double loopLineWidth() const { return compact_ ? 1 : 1.5; }
    static constexpr double kLoopCornerRadius = 3;
    // Below the bar: automatic points small and faint; manual ones (or unknown) larger and solid.
    ScrubberShape syncPoint(double audioTime, std::optional<bool> automatic) const;
    // None on the compact bar.
    std::optional<ScrubberShape> thumb(double time) const;

    // The recording time under the pointer at `x` while dragging, in [0, safe duration]; none on
    // the compact bar, which takes no drags.
    std::optional<double> dragValue(double x) const;
    // The time one accessibility increment (`steps` 1) or decrement (−1) seeks to, clamped to
    // [0, duration]; none on the compact bar.
    std::optional<double> adjusted(double time, double duration, int steps) const;

private:
    bool compact_;
    double inset_;
    double usableWidth_;
    double centreY_;
    double safeDuration_;
};

}  // namespace harmolade
