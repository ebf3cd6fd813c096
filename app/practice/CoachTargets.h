#pragma once
// Where each step of the guided tour points on one song screen: the window rectangle of the control
// that a step's coach mark rings. Marked controls (CoachTarget.qml) report their rectangles while
// they are on screen and drop them when they go. One per song screen, created empty. Main thread.

#include <map>
#include <optional>

#include <QObject>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/practice/Tutorial.h"

namespace harmolade {

class CoachTargets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tour targets.")
    // For QML: the step's raw value as text ("0" … "6") → its rectangle (window coordinates).
    Q_PROPERTY(QVariantMap frames READ frameMap NOTIFY framesChanged)

public:
    using QObject::QObject;

    const std::map<Tutorial::Step, QRectF>& frames() const { return frames_; }
    std::optional<QRectF> frame(Tutorial::Step step) const;

    // Stores the step's rectangle; nothing changes (and no signal) when it is already stored.
    void setFrame(Tutorial::Step step, const QRectF& frame);
    void removeFrame(Tutorial::Step step);

    // The same for QML and the reporting items, by raw step value; other values are ignored.
    Q_INVOKABLE void report(int step, const QRectF& frame);
    Q_INVOKABLE void drop(int step);
    // The step's rectangle, or undefined.
    Q_INVOKABLE QVariant frameOf(int step) const;

signals:
    void framesChanged();

private:
    QVariantMap frameMap() const;

    std::map<Tutorial::Step, QRectF> frames_;
};

}  // namespace harmolade
