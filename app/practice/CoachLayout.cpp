/*
 * Places the coach bubble around an optional target and turns the resulting clear area into an SVG
 * path. The layout first fixes the bubble's width, because centring and arrow limits depend on it,
 * then picks the side of the target with more overlay. The path function uses only the overlay
 * size and the clear area, so it can run later on a stored layout.
 */
#include "app/practice/CoachLayout.h"

#include <algorithm>

namespace harmolade {

CoachLayout layOutCoach(QSizeF overlay, QPointF overlayOrigin, std::optional<QRectF> target, double bubbleHeight) {
    CoachLayout layout;
    const double width = overlay.width();
    const double height = overlay.height();
    // An overlay 400 wide gives min(368, 340) = 340, one 300 wide gives 268; below 32 the width
    // stays at 0 instead of going negative.
    layout.bubbleWidth = std::max(0.0, std::min(width - 2 * CoachLayout::sideMargin, CoachLayout::maxBubbleWidth));
    const double bubble = layout.bubbleWidth;

    if (!target) {
        layout.bubbleOrigin = {(width - bubble) / 2, height * CoachLayout::restingHeight - bubbleHeight};
        return layout;
    }

    // Window to overlay coordinates; everything after this line must use `t`, not `target`.
    const QRectF t = target->translated(-overlayOrigin);
    layout.clearArea = t.adjusted(-CoachLayout::clearance, -CoachLayout::clearance, CoachLayout::clearance,
                                  CoachLayout::clearance);
    // Centred on the target, then held inside the margins: overlay 400, bubble 340, target centre
    // 300 gives 130, cut to 44.
    const double x = std::min(width - CoachLayout::sideMargin - bubble,
                              std::max(CoachLayout::sideMargin, t.center().x() - bubble / 2));
    // Measured from the clamped x, so the arrow still points at the target when the bubble could
    // not be centred: 300 - 44 = 256.
    layout.arrowTip = std::min(bubble - CoachLayout::arrowInset, std::max(CoachLayout::arrowInset, t.center().x() - x));
    if (t.center().y() > height / 2) {
        const double room = std::max(0.0, t.top() - CoachLayout::targetGap);
        layout.bubbleOrigin = {x, room - bubbleHeight};
        layout.arrowUp = false;
    } else {
        layout.bubbleOrigin = {x, std::max(CoachLayout::topMargin, t.bottom() + CoachLayout::targetGap)};
        layout.arrowUp = true;
    }
    return layout;
}

QString dimmingPath(QSizeF overlay, const std::optional<QRectF>& clearArea) {
    if (!clearArea) return {};
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    const QRectF& c = *clearArea;
    // Limited to half of each side so that opposite corners cannot overlap: a 20 by 40 area gets
    // radius 10, not 16.
    const double r = std::max(0.0, std::min({CoachLayout::clearRadius, c.width() / 2, c.height() / 2}));
    const QString arc = QStringLiteral(" A %1 %1 0 0 1 ").arg(n(r));
    // Both outlines run clockwise, so a non-zero fill would cover the clear area too.
    return QStringLiteral("M 0 0 H %1 V %2 H 0 Z ").arg(n(overlay.width()), n(overlay.height())) +
           QStringLiteral("M %1 %2 H %3").arg(n(c.left() + r), n(c.top()), n(c.right() - r)) + arc +
           QStringLiteral("%1 %2 V %3").arg(n(c.right()), n(c.top() + r), n(c.bottom() - r)) + arc +
           QStringLiteral("%1 %2 H %3").arg(n(c.right() - r), n(c.bottom()), n(c.left() + r)) + arc +
           QStringLiteral("%1 %2 V %3").arg(n(c.left()), n(c.bottom() - r), n(c.top() + r)) + arc +
           QStringLiteral("%1 %2 Z").arg(n(c.left() + r), n(c.top()));
}

}  // namespace harmolade
