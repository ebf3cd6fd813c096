#include "app/words/ChordLanePainter.h"

#include <QPainter>

#include "app/shell/Theme.h"

namespace harmolade {

namespace {

constexpr double kLineOpacity = 0.7;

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
            painter.fillRect(QRectF(operation.x, operation.y, operation.width, operation.height), colors.faint);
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
