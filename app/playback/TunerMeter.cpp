/*
 * Paints the meter as a Qt Quick item from two stored values, the cents off and the in-tune half
 * width. A setter given a new value stores it and emits its signal; the constructor ties both
 * signals to update(), so Qt schedules a repaint, and paint() works the whole layout out again
 * from the current values and size.
 */
#include "app/playback/TunerMeter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/playback/OptionalNumber.h"
#include "app/playback/TunerMeterGeometry.h"
#include "app/shell/Theme.h"

namespace harmolade {

namespace {

// Scales the alpha the colour already has: 0.5 asked for 0.6 becomes 0.3.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Half the shorter side as radius rounds the ends fully: a needle 6 wide gets 3. The outline stays
// off only because paint() has set NoPen.
void capsule(QPainter* painter, const QRectF& rect, const QColor& color) {
    const double radius = std::min(rect.width(), rect.height()) / 2;
    painter->setBrush(color);
    painter->drawRoundedRect(rect, radius, radius);
}

}  // namespace

TunerMeter::TunerMeter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &TunerMeter::centsChanged, this, [this] { update(); });
    connect(this, &TunerMeter::inTuneChanged, this, [this] { update(); });
}

void TunerMeter::paint(QPainter* painter) {
    const Theme& theme = Theme::current();
    const auto g = TunerMeterGeometry::layout(cents_, inTune_, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    painter->setBrush(withOpacity(theme.mark, 0.18));
    painter->drawRoundedRect(g.band, 4, 4);
    for (const auto& tick : g.ticks) capsule(painter, tick.rect, tick.center ? theme.ink : withOpacity(theme.muted, 0.6));

    if (g.needle) {
        // A soft shadow 2 points below: a few widening layers of faint black.
        for (int spread = 3; spread >= 1; --spread)
            capsule(painter, g.needle->translated(0, 2).adjusted(-spread, -spread, spread, spread), QColor(0, 0, 0, 30));
        capsule(painter, *g.needle, g.needleInTune ? theme.mark : theme.ink);
    }
}

QVariant TunerMeter::cents() const { return toVariant(cents_); }

void TunerMeter::setCents(const QVariant& cents) {
    const auto next = optionalNumber(cents);
    // Two empty values compare equal, so clearing twice repaints once.
    if (next == cents_) return;
    cents_ = next;
    emit centsChanged();
}

void TunerMeter::setInTune(double inTune) {
    if (inTune == inTune_) return;
    inTune_ = inTune;
    emit inTuneChanged();
}

}  // namespace harmolade
