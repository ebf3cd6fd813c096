#pragma once
// Moves the keyboard focus to the first search field (a SearchField) of a window, searching its
// items depth-first from the root, an item before its children and the children in their order.
// A window's header (its tool bar) comes before its content there, so a tool-bar field wins.

class QQuickItem;
class QQuickWindow;

namespace harmolade {

// With no window given, the focused window. True when a field took the focus; without a window or
// a shown, enabled search field nothing changes.
bool focusSearchField(QQuickWindow* window = nullptr);

// The first shown, enabled search field under `item` (included), depth-first.
QQuickItem* firstSearchField(QQuickItem* item);

// Whether the item is a SearchField: it says so through its read-only "isSearchField" property.
bool isSearchField(const QQuickItem* item);

}  // namespace harmolade
