/*
 * Paints the speed plan as bars with a dashed line at 100% and captions. A setter given a new
 * value stores it and emits planChanged through changed(); the constructor ties that signal to
 * update(), which brings a repaint. No layout is kept between calls: paint() and accessibleValue()
 * each ask SpeedRampGeometry::layout() for a fresh one from plan_, current_ and the item's size,
 * and paint() adds the theme's colours.
 */
#include "app/playback/SpeedRamp.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string>

#include "app/playback/OptionalNumber.h"
#include "app/playback/SpeedRampGeometry.h"
#include "app/shell/Theme.h"

namespace harmolade {

namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// A rectangle with its top corners rounded.
QPainterPath topRounded(const QRectF& rect, double radius) {
    // The radius gives way on small shapes, so the curves can't cross or run below the base: a
    // strip 28 wide and 2 high asked for 3 gets min(3, 14, 2) = 2.
    const double r = std::min({radius, rect.width() / 2, rect.height()});
    QPainterPath path;
    path.moveTo(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + r);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.lineTo(rect.right() - r, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + r));
    path.lineTo(rect.bottomRight());
    path.closeSubpath();
    return path;
}

void drawCentered(QPainter* painter, const std::string& text, QPointF center) {
    const QString label = QString::fromStdString(text);
    const QRectF box(center.x() - 40, center.y() - 10, 80, 20);
    painter->drawText(box, Qt::AlignCenter, label);
}

}  // namespace

SpeedRamp::SpeedRamp(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SpeedRamp::planChanged, this, [this] { update(); });
}

void SpeedRamp::paint(QPainter* painter) {
    const Theme& theme = Theme::current();
    const auto g = SpeedRampGeometry::layout(plan_, current_, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);

    QPen dashed(withOpacity(theme.muted, 0.5), 1);
    // Dash lengths count in pen widths, so this pen of width 1 draws 3 on, 4 off.
    dashed.setDashPattern({3, 4});
    painter->setPen(dashed);
    painter->drawLine(QPointF(0, g.hundredY), QPointF(g.plotWidth, g.hundredY));

    QFont caption = painter->font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    painter->setFont(caption);
    painter->setPen(theme.muted);
    if (g.hundredLabel) drawCentered(painter, "100%", *g.hundredLabel);

    for (const auto& bar : g.bars) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(theme.mark, bar.opacity));
        painter->drawPath(topRounded(bar.rect, 3));
        painter->setBrush(theme.mark);
        painter->drawPath(topRounded(QRectF(bar.rect.left(), bar.rect.top(), bar.rect.width(), std::min(2.0, bar.rect.height())), 3));
    }

    // The bars left the pen at NoPen, with which the labels would not show.
    painter->setPen(theme.muted);
    drawCentered(painter, g.first.text, g.first.center);
    if (g.last) drawCentered(painter, g.last->text, g.last->center);
}

void SpeedRamp::setStart(double value) {
    if (value == plan_.start) return;
    plan_.start = value;
    changed();
}

void SpeedRamp::setEnd(double value) {
    if (value == plan_.end) return;
    plan_.end = value;
    changed();
}

void SpeedRamp::setStep(double value) {
    if (value == plan_.step) return;
    plan_.step = value;
    changed();
}

QVariant SpeedRamp::current() const { return toVariant(current_); }

void SpeedRamp::setCurrent(const QVariant& value) {
    const auto next = optionalNumber(value);
    // Two empty optionals compare equal, so clearing a speed that is already empty sends no
    // signal.
    if (next == current_) return;
    current_ = next;
    changed();
}

QString SpeedRamp::accessibleValue() const {
    // The size has no effect on this text, so a resize needs no planChanged for it.
    return QString::fromStdString(SpeedRampGeometry::layout(plan_, current_, width(), height()).accessibleValue);
}

void SpeedRamp::changed() { emit planChanged(); }

}  // namespace harmolade
