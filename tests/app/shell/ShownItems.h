#pragma once
// What a user sees of the running application's windows: the items shown in them, found by their
// text or name, and clicks on them. Used by the tests that walk the assembled application.

#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace harmolade::test {

// Whether the item and every item above it is visible, not transparent, and the item has a size.
bool reallyVisible(const QQuickItem& item);

// The visible item showing this text in any shown window (sheets are windows of their own), or
// null; with `buttonsOnly`, only a button.
QQuickItem* shownItem(const QString& text, bool buttonsOnly);
inline QQuickItem* shownButton(const QString& text) { return shownItem(text, true); }
inline QQuickItem* shownText(const QString& text) { return shownItem(text, false); }

// The first object of this name in any shown window, visible ones first: an item, or an object
// declared in one (a popup, a menu, a sheet's window).
QObject* shownObject(const QString& name);

// A click with this button in the middle of the item.
void click(QQuickItem& item, Qt::MouseButton button = Qt::LeftButton);

}  // namespace harmolade::test
