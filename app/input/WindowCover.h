#pragma once
// What lies over an input monitor inside its window. Sheets and popovers are separate windows
// on some desktops; here a sheet may also be a modal popup and a menu or popover a popup in the
// same window, so the monitors ask these questions where they would ask about windows.
// All of them walk the item tree without allocating.

#include <QPointF>

class QQuickItem;
class QQuickWindow;

namespace harmolade::cover {

// The popup item (of Qt Quick Controls) that `item` lies in, or none.
const QQuickItem* enclosingPopup(const QQuickItem* item);

// A sheet is open over the monitor: a modal window that blocks the monitor's window, or an open
// modal popup that the monitor is not part of.
bool sheetCovers(const QQuickWindow& window, const QQuickItem& monitor);

// The keyboard focus lies in a popup (a menu, a popover) that the monitor is not part of.
bool focusInOtherPopup(const QQuickItem* focus, const QQuickItem& monitor);

// An open popup that the monitor is not part of lies under the point (in scene coordinates).
bool otherPopupAt(const QQuickWindow& window, QPointF scenePoint, const QQuickItem& monitor);

}  // namespace harmolade::cover
