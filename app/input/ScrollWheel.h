#pragma once
// One scroll over a ScrollWheelMonitor, as it reports it.

#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

struct ScrollWheel {
    Q_GADGET
    QML_VALUE_TYPE(scrollWheel)
    Q_PROPERTY(double deltaX MEMBER deltaX)
    Q_PROPERTY(double deltaY MEMBER deltaY)
    Q_PROPERTY(QPointF location MEMBER location)
    Q_PROPERTY(bool zoom MEMBER zoom)

public:
    // Pixels from devices that give them (touchpads), else lines (wheel notches); unscaled and
    // not inverted.
    double deltaX = 0;
    double deltaY = 0;
    QPointF location;   // in the monitor's own coordinates, origin top-left, y downwards
    bool zoom = false;  // Ctrl or Super held

    friend bool operator==(const ScrollWheel&, const ScrollWheel&) = default;
};

}  // namespace harmolade
