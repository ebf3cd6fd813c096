#pragma once
// Where the tour's coach bubble goes over the song screen, and what the dimming leaves clear.
// Pure geometry, in the overlay's own coordinates.

#include <optional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace harmolade {

struct CoachLayout {
    static constexpr double maxBubbleWidth = 340;
    static constexpr double sideMargin = 16;    // between the bubble and the overlay's sides
    static constexpr double arrowInset = 22;    // the arrow's tip stays this far from the bubble's ends
    static constexpr double targetGap = 6;      // between the bubble and its target
    static constexpr double topMargin = 4;      // a bubble below its target starts no higher than this
    static constexpr double clearance = 8;      // the clear area around the target
    static constexpr double clearRadius = 16;
    static constexpr double arrowWidth = 18;
    static constexpr double arrowHeight = 9;
    static constexpr double restingHeight = 0.7;  // with no target the bubble ends at 70 % of the height

    double bubbleWidth = 0;
    QPointF bubbleOrigin;                // the bubble's top-left corner
    std::optional<double> arrowTip;      // from the bubble's left edge; none: no arrow
    bool arrowUp = false;                // the arrow points up at a target above the bubble
    std::optional<QRectF> clearArea;     // the target grown by `clearance`; none: no dimming

    bool operator==(const CoachLayout&) const = default;
};

// `overlayOrigin` and `target` are in window coordinates; `bubbleHeight` is the bubble's laid-out
// height (it places a bubble above its target and at rest).
CoachLayout layOutCoach(QSizeF overlay, QPointF overlayOrigin, std::optional<QRectF> target, double bubbleHeight);

// The dimming as an SVG path: the whole overlay, then the clear area with rounded corners; filled
// with the even-odd rule, the clear area stays uncovered. Empty without a clear area.
QString dimmingPath(QSizeF overlay, const std::optional<QRectF>& clearArea);

}  // namespace harmolade
