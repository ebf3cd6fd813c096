/*
 * Walks a window's item tree for an item that declares itself a search field, then gives it the
 * focus.
 */
#include "app/input/SearchFieldFocus.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace harmolade {

bool isSearchField(const QQuickItem* item) { return item->property("isSearchField").toBool(); }

QQuickItem* firstSearchField(QQuickItem* item) {
    // A hidden or disabled item ends the search for its whole subtree, not just itself.
    if (!item || !item->isVisible() || !item->isEnabled()) return nullptr;
    if (isSearchField(item)) return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = firstSearchField(child)) return found;
    return nullptr;
}

bool focusSearchField(QQuickWindow* window) {
    if (!window) window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    if (!window) return false;
    QQuickItem* field = firstSearchField(window->contentItem());
    if (!field) return false;
    // Unlike setFocus, this also activates the focus scopes around the field.
    field->forceActiveFocus(Qt::ShortcutFocusReason);
    return true;
}

}  // namespace harmolade
