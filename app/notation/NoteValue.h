#pragma once
// A drawn note-value glyph for the fix panel's note-value buttons: a head turned by −20°, hollow for
// whole and half notes, a stem for everything shorter than a whole note, and one flag for an eighth,
// two for a sixteenth, three for a thirty-second.

#include <vector>

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class NoteValue : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    // The glyph's shapes for a value in a canvas of a size.
    struct Glyph {
        struct Flag {
            QPointF start;
            QPointF control;  // of a quadratic curve
            QPointF end;
        };
        QPointF centre;              // of the head
        double headAngle = -20;      // degrees
        QRectF head;                 // the head's ellipse around the centre, before turning
        bool hollowHead = false;     // stroked, not filled
        bool hasStem = false;
        QPointF stemTop;
        QPointF stemBottom;
        std::vector<Flag> flags;
    };
    static Glyph glyph(int value, double width, double height);

    explicit NoteValue(QQuickItem* parent = nullptr);

    int value() const { return value_; }
    void setValue(int value);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void valueChanged();
    void colorChanged();

private:
    int value_ = 4;
    QColor color_ = Qt::black;
};

}  // namespace harmolade
