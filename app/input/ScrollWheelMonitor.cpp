#include "app/input/ScrollWheelMonitor.h"

#include <QQuickWindow>
#include <QWheelEvent>

#include "app/input/WindowCover.h"

namespace harmolade {

namespace {

// Qt's angle delta counts eighths of a degree; one wheel notch is 15 degrees, one line.
constexpr double kAnglePerLine = 120.0;

}  // namespace

ScrollWheelMonitor::ScrollWheelMonitor(QQuickItem* parent) : InputMonitorItem(parent) {}

void ScrollWheelMonitor::joinWindow(WindowInputFilter& filter) { filter.addWheelMonitor(this, this); }

ScrollWheel ScrollWheelMonitor::scrollWheel(const QWheelEvent& event, QPointF location) {
    ScrollWheel wheel;
    if (const QPoint pixels = event.pixelDelta(); !pixels.isNull()) {
        wheel.deltaX = pixels.x();
        wheel.deltaY = pixels.y();
    } else {
        wheel.deltaX = event.angleDelta().x() / kAnglePerLine;
        wheel.deltaY = event.angleDelta().y() / kAnglePerLine;
    }
    wheel.location = location;
    wheel.zoom = (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    return wheel;
}

bool ScrollWheelMonitor::offerWheel(const QWheelEvent& event) {
    if (!isActive()) return false;
    const QQuickWindow& window = *this->window();
    // The event comes to the window: its position is in scene coordinates.
    const QPointF scenePoint = event.position();
    const QPointF location = mapFromScene(scenePoint);
    if (!contains(location)) return false;
    if (cover::sheetCovers(window, *this) || cover::otherPopupAt(window, scenePoint, *this)) return false;
    emit action(scrollWheel(event, location));
    return true;
}

}  // namespace harmolade
