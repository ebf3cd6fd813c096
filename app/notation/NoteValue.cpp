/*
 * Turns a note value into plain shapes and paints them. glyph computes the geometry without a
 * painter, and paint draws it in the item's current size and colour. The setters ask for a repaint
 * only when something changed.
 */
#include "app/notation/NoteValue.h"

#include <QPainter>
#include <QPainterPath>

namespace harmolade {

NoteValue::Glyph NoteValue::glyph(int value, double width, double height) {
    Glyph glyph;
    const double cx = width / 2 - 3;
    const double cy = height / 2 + 7;
    // In the implicit size of 32 by 30 the head's centre is (13, 22), and the stem runs at x =
    // 15.9 from y = 21 up to 7.
    glyph.centre = {cx, cy};
    glyph.head = QRectF(-3.5, -2.5, 7, 5);
    glyph.hollowHead = value == 1 || value == 2;
    if (value == 1) return glyph;

    const double x = cx + 2.9;
    glyph.hasStem = true;
    glyph.stemBottom = {x, cy - 1};
    glyph.stemTop = {x, cy - 15};
    // Values not named here, such as 4, get a stem without flags.
    const int flags = value == 8 ? 1 : value == 16 ? 2 : value == 32 ? 3 : 0;
    for (int k = 0; k < flags; ++k) {
        // Flags stack downwards from the stem's top, 3.6 apart: 7, 10.6 and 14.2 in the implicit
        // size.
        const double y0 = cy - 15 + 3.6 * k;
        glyph.flags.push_back({{x, y0}, {x + 1, y0 + 3}, {x + 5, y0 + 5}});
    }
    return glyph;
}

NoteValue::NoteValue(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(32, 30);
}

void NoteValue::setValue(int value) {
    if (value_ == value) return;
    value_ = value;
    emit valueChanged();
    update();
}

void NoteValue::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    emit colorChanged();
    update();
}

void NoteValue::paint(QPainter* painter) {
    const Glyph shape = glyph(value_, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);

    // The turn is for the head alone; stem and flags are in the item's own coordinates.
    painter->save();
    painter->translate(shape.centre);
    painter->rotate(shape.headAngle);
    if (shape.hollowHead) {
        painter->setPen(QPen(color_, 1.4));
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
    }
    painter->drawEllipse(shape.head);
    painter->restore();

    if (!shape.hasStem) return;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color_, 1.2));
    painter->drawLine(shape.stemBottom, shape.stemTop);
    painter->setPen(QPen(color_, 1.4));
    for (const auto& flag : shape.flags) {
        QPainterPath path(flag.start);
        path.quadTo(flag.control, flag.end);
        painter->drawPath(path);
    }
}

}  // namespace harmolade
