/*
 * Answers each key offered to it: true after emitting move, false when another key, an inactive
 * item, a sheet or another popup rules it out.
 */
#include "app/input/ArrowKeyMonitor.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include "app/input/WindowCover.h"

namespace harmolade {

ArrowKeyMonitor::ArrowKeyMonitor(QQuickItem* parent) : InputMonitorItem(parent) {}

void ArrowKeyMonitor::joinWindow(WindowInputFilter& filter) { filter.addKeyMonitor(this, this); }

bool ArrowKeyMonitor::offerKey(const QKeyEvent& event) {
    const int key = event.key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    if (!isActive()) return false;
    // isActive() has already shown that window() is not null, so this dereference must stay after
    // it.
    const QQuickWindow& window = *this->window();
    if (cover::sheetCovers(window, *this) || cover::focusInOtherPopup(window.activeFocusItem(), *this))
        return false;
    emit move(key == Qt::Key_Down ? 1 : -1);
    return true;
}

}  // namespace harmolade
