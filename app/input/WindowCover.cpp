#include "app/input/WindowCover.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace harmolade::cover {

namespace {

bool isPopupItem(const QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor) return true;
    return false;
}

// The overlay that Qt Quick Controls puts over a window's content to hold its popups.
const QQuickItem* overlayOf(const QQuickWindow& window) {
    const QQuickItem* root = window.contentItem();
    if (!root) return nullptr;
    // A const copy shares the list: iterating it neither detaches nor allocates.
    const QList<QQuickItem*> children = root->childItems();
    for (const QQuickItem* child : children)
        if (child->inherits("QQuickOverlay")) return child;
    return nullptr;
}

// Calls `visit` with each open popup item of the window until it returns true.
template <typename Visit>
bool anyOpenPopup(const QQuickWindow& window, Visit visit) {
    const QQuickItem* overlay = overlayOf(window);
    if (!overlay || !overlay->isVisible()) return false;
    const QList<QQuickItem*> children = overlay->childItems();
    for (const QQuickItem* child : children)
        if (child->isVisible() && isPopupItem(child) && visit(child)) return true;
    return false;
}

bool modalWindowBlocks(const QQuickWindow& window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == &window || !modal->isVisible()) return false;
    if (modal->modality() == Qt::ApplicationModal) return true;
    for (const QWindow* parent = modal->transientParent(); parent; parent = parent->transientParent())
        if (parent == &window) return true;
    return false;
}

}  // namespace

const QQuickItem* enclosingPopup(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (isPopupItem(item)) return item;
    return nullptr;
}

bool sheetCovers(const QQuickWindow& window, const QQuickItem& monitor) {
    if (modalWindowBlocks(window)) return true;
    return anyOpenPopup(window, [&monitor](const QQuickItem* popupItem) {
        // The popup object is the popup item's QObject parent.
        const QObject* popup = popupItem->parent();
        return popup && popup->property("modal").toBool() && !isInside(&monitor, popupItem);
    });
}

bool focusInOtherPopup(const QQuickItem* focus, const QQuickItem& monitor) {
    const QQuickItem* popupItem = enclosingPopup(focus);
    return popupItem && !isInside(&monitor, popupItem);
}

bool otherPopupAt(const QQuickWindow& window, QPointF scenePoint, const QQuickItem& monitor) {
    return anyOpenPopup(window, [&](const QQuickItem* popupItem) {
        return !isInside(&monitor, popupItem) && popupItem->contains(popupItem->mapFromScene(scenePoint));
    });
}

}  // namespace harmolade::cover
