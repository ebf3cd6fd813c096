/*
 * Looks through the application's visible Qt Quick windows for what a user could see, and clicks
 * on it. The searches start from the same list of shown windows, go through their items, and share
 * one visibility test. The text search returns visible items only, while the name search falls
 * back to a hidden match, so its caller must still check visibility. A click runs the event loop
 * briefly, so that its handlers have a chance to act before the caller goes on.
 */
#include "tests/app/shell/ShownItems.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "tests/support/QmlTestWindows.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

QList<QQuickWindow*> shownWindows() {
    QList<QQuickWindow*> windows;
    for (QWindow* shown : QGuiApplication::topLevelWindows())
        if (auto* window = qobject_cast<QQuickWindow*>(shown); window && window->isVisible()) windows << window;
    return windows;
}

}  // namespace

bool reallyVisible(const QQuickItem& item) {
    if (!item.isVisible() || item.opacity() <= 0 || item.width() <= 0 || item.height() <= 0) return false;
    // Qt Quick's isVisible() already accounts for hidden parents, but opacity() is the item's own
    // value: it stays 1 under a parent of opacity 0, so the parents are walked.
    for (QQuickItem* parent = item.parentItem(); parent; parent = parent->parentItem())
        if (parent->opacity() <= 0) return false;
    return true;
}

QQuickItem* shownItem(const QString& text, bool buttonsOnly) {
    for (QQuickWindow* window : shownWindows())
        for (QQuickItem* item : allItems(window->contentItem()))
            if ((!buttonsOnly || item->inherits("QQuickAbstractButton")) && reallyVisible(*item) &&
                item->property("text").toString() == text)
                return item;
    return nullptr;
}

QObject* shownObject(const QString& name) {
    QObject* hidden = nullptr;
    const auto consider = [&](QObject* object) -> bool {
        if (object->objectName() != name) return false;
        auto* item = qobject_cast<QQuickItem*>(object);
        // Popups and windows are not items, so only their "visible" property is asked; size and
        // opacity are not checked.
        if (item ? reallyVisible(*item) : object->property("visible").toBool()) return true;
        if (!hidden) hidden = object;
        return false;
    };
    for (QQuickWindow* window : shownWindows()) {
        if (consider(window)) return window;
        // Windows declared in a window are its children.
        for (QObject* child : window->children())
            if (!qobject_cast<QQuickItem*>(child) && consider(child)) return child;
        for (QQuickItem* item : allItems(window->contentItem())) {
            if (consider(item)) return item;
            // Popups, menus and windows declared in the item are its children, not items under it.
            for (QObject* child : item->children())
                if (!qobject_cast<QQuickItem*>(child) && consider(child)) return child;
        }
    }
    return hidden;
}

void click(QQuickItem& item, Qt::MouseButton button) {
    const QPointF middle = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(item.window(), button, {}, middle.toPoint());
    spinEvents(std::chrono::milliseconds(50));
}

}  // namespace harmolade::test
