#pragma once
// The position bar's drawing for its view: the layers of ScrubberGeometry for the bar's size, time,
// duration and marks, as rectangles a QML view places, with the drag and the accessibility
// adjustment. A new time moves only the played part, the thumb and the accessibility value; the
// other layers change only with the size, the duration or the marks.

#include <optional>
#include <vector>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/song/transport/ScrubberGeometry.h"

namespace harmolade {

class ScrubberModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Inputs.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY layoutChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY layoutChanged)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    // [{start, end}] (or {lower, upper}) of recording seconds.
    Q_PROPERTY(QVariantList tricky READ tricky WRITE setTricky NOTIFY layoutChanged)
    // {lower, upper}, or nothing for no loop.
    Q_PROPERTY(QVariant loop READ loop WRITE setLoop NOTIFY layoutChanged)
    // [{audioTime, automatic}]; `automatic` may be absent.
    Q_PROPERTY(QVariantList syncPoints READ syncPoints WRITE setSyncPoints NOTIFY layoutChanged)
    // Recording seconds at which sections start.
    Q_PROPERTY(QVariantList sectionStarts READ sectionStarts WRITE setSectionStarts NOTIFY layoutChanged)

    // Outputs: shapes as rectangles in the bar's coordinates; lists hold {x, y, width, height, opacity}.
    Q_PROPERTY(QRectF track READ track NOTIFY layoutChanged)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY layoutChanged)
    Q_PROPERTY(QRectF played READ played NOTIFY timeChanged)
    Q_PROPERTY(bool hasThumb READ hasThumb NOTIFY layoutChanged)
    Q_PROPERTY(QRectF thumb READ thumb NOTIFY timeChanged)
    Q_PROPERTY(QVariantList trickyShapes READ trickyShapes NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList notchShapes READ notchShapes NOTIFY layoutChanged)
    Q_PROPERTY(bool hasLoop READ hasLoop NOTIFY layoutChanged)
    Q_PROPERTY(QRectF loopShape READ loopShape NOTIFY layoutChanged)
    Q_PROPERTY(double loopLineWidth READ loopLineWidth NOTIFY layoutChanged)
    Q_PROPERTY(double loopFillOpacity READ loopFillOpacity CONSTANT)
    Q_PROPERTY(double loopCornerRadius READ loopCornerRadius CONSTANT)
    Q_PROPERTY(QVariantList syncShapes READ syncShapes NOTIFY layoutChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    // "1:05 of 3:40".
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY accessibleValueChanged)

public:
    explicit ScrubberModel(QObject* parent = nullptr);

    double width() const { return width_; }
    void setWidth(double width);
    double height() const { return height_; }
    void setHeight(double height);
    double duration() const { return duration_; }
    void setDuration(double duration);
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    double time() const { return time_; }
    void setTime(double time);
    QVariantList tricky() const { return tricky_; }
    void setTricky(const QVariantList& spans);
    QVariant loop() const { return loop_; }
    void setLoop(const QVariant& loop);
    QVariantList syncPoints() const { return syncPoints_; }
    void setSyncPoints(const QVariantList& points);
    QVariantList sectionStarts() const { return sectionStarts_; }
    void setSectionStarts(const QVariantList& starts);

    const ScrubberGeometry& geometry() const { return geometry_; }
    QRectF track() const;
    double barHeight() const { return geometry_.barHeight(); }
    QRectF played() const;
    bool hasThumb() const { return !compact_; }
    QRectF thumb() const;
    QVariantList trickyShapes() const { return trickyShapes_; }
    QVariantList notchShapes() const { return notchShapes_; }
    bool hasLoop() const { return loopSpan_.has_value(); }
    QRectF loopShape() const;
    double loopLineWidth() const { return geometry_.loopLineWidth(); }
    static double loopFillOpacity() { return 0.2; }
    static double loopCornerRadius() { return ScrubberGeometry::kLoopCornerRadius; }
    QVariantList syncShapes() const { return syncShapes_; }
    static QString accessibleName() { return QStringLiteral("Position"); }
    QString accessibleValue() const;

    // The time under the pointer at `x` while dragging; nothing on the compact bar.
    Q_INVOKABLE QVariant dragValue(double x) const;
    // The time an accessibility increment (1) or decrement (−1) seeks to; nothing on the compact bar.
    Q_INVOKABLE QVariant adjusted(int steps) const;

signals:
    void layoutChanged();
    void timeChanged();
    void accessibleValueChanged();

private:
    void relayout();

    double width_ = 0;
    double height_ = ScrubberGeometry::kFullHeight;
    double duration_ = 0;
    bool compact_ = false;
    double time_ = 0;
    QVariantList tricky_;
    QVariant loop_;
    QVariantList syncPoints_;
    QVariantList sectionStarts_;

    ScrubberGeometry geometry_{0, ScrubberGeometry::kFullHeight, 0, false};
    std::optional<ScrubberSpan> loopSpan_;
    QVariantList trickyShapes_;
    QVariantList notchShapes_;
    QVariantList syncShapes_;
};

}  // namespace harmolade
