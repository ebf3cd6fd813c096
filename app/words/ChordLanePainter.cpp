#include "app/words/ChordLanePainter.h"

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>

#include "app/shell/Theme.h"

namespace harmolade {

namespace {

constexpr double kLineOpacity = 0.7;
// Qt's raster engine splits a fill of 96 or more spans across the global thread pool and waits for
// the pieces. An antialiased line between pixel columns gives two spans a device row, so fills here
// stay at half of that.
constexpr double kBandRows = 24;

// Fills `rect` in horizontal bands of at most kBandRows device rows, cut on whole device rows so that
// no row is blended twice.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
    const QPaintDevice* device = painter.device();
    const double ratio = device ? std::max(device->devicePixelRatioF(), 1.0) : 1.0;
    const double deviceTop = (rect.top() + painter.transform().dy()) * ratio;
    double top = rect.top();
    while (top < rect.bottom()) {
        const double deviceY = (top + painter.transform().dy()) * ratio;
        const double nextCut = (std::floor(std::max(deviceY, deviceTop) / kBandRows) + 1) * kBandRows;
        const double bottom = std::min(rect.bottom(), nextCut / ratio - painter.transform().dy());
        painter.fillRect(QRectF(rect.left(), top, rect.width(), bottom - top), color);
        top = bottom;
    }
}

}  // namespace

ChordLaneColors ChordLaneColors::from(const Theme& theme) {
    QColor faint = theme.muted;
    faint.setAlphaF(static_cast<float>(faint.alphaF() * kLineOpacity));
    return {theme.ink, theme.muted, faint};
}

void paintChordLane(QPainter& painter, std::span<const ChordLaneLayout::Operation> operations,
                    const std::function<ChordNameText(int beat)>& names, const ChordNameFonts& fonts,
                    const ChordLaneColors& colors) {
    using Kind = ChordLaneLayout::Operation::Kind;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ChordLaneLayout::Operation& operation : operations) {
        switch (operation.kind) {
        case Kind::barLine:
            fillInBands(painter, QRectF(operation.x, operation.y, operation.width, operation.height), colors.faint);
            break;
        case Kind::dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.faint);
            painter.drawEllipse(QPointF(operation.x, operation.y), operation.width / 2, operation.height / 2);
            break;
        case Kind::name:
            fonts.draw(painter, names(operation.beat), QPointF(operation.x, operation.y),
                       operation.muted ? colors.muted : colors.ink);
            break;
        }
    }
    painter.restore();
}

}  // namespace harmolade
