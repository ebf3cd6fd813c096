#pragma once
// Reports the wheel and touchpad scrolling over its area and keeps it from the items beneath.
// It takes no clicks: it only marks the region.

#include <QtQml/qqmlregistration.h>

#include "app/input/InputMonitorItem.h"
#include "app/input/ScrollWheel.h"

namespace harmolade {

class ScrollWheelMonitor : public InputMonitorItem, public WheelMonitor {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ScrollWheelMonitor(QQuickItem* parent = nullptr);

    bool offerWheel(const QWheelEvent& event) override;

    // The event as the monitor reports it, for a point in its own coordinates.
    static ScrollWheel scrollWheel(const QWheelEvent& event, QPointF location);

signals:
    void action(const harmolade::ScrollWheel& wheel);

protected:
    void joinWindow(WindowInputFilter& filter) override;
};

}  // namespace harmolade
