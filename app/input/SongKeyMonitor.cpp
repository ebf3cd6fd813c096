#include "app/input/SongKeyMonitor.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlinfo.h>

#include "app/input/WindowCover.h"

namespace harmolade {

namespace {

bool isTextObject(const QQuickItem* item) {
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The focus is on a list or inside one (a delegate): Up and Down move its selection.
bool isInList(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickItemView") || item->inherits("QQuickTableView")) return true;
    return false;
}

}  // namespace

SongKeyMonitor::SongKeyMonitor(QQuickItem* parent) : InputMonitorItem(parent) {}

void SongKeyMonitor::setHandler(QObject* handler) {
    SongKeyHandler* typed = qobject_cast<SongKeyHandler*>(handler);
    if (handler && !typed) {
        qmlWarning(this) << "handler does not implement SongKeyHandler";
        handler = nullptr;
    }
    if (handler == handlerObject_) return;
    handlerObject_ = handler;
    handler_ = typed;
    emit handlerChanged();
}

void SongKeyMonitor::joinWindow(WindowInputFilter& filter) { filter.addKeyMonitor(this, this); }

bool SongKeyMonitor::offerKey(const QKeyEvent& event) {
    if (!isActive()) return false;
    const QQuickWindow& window = *this->window();
    if (QGuiApplication::focusWindow() != &window) return false;
    if (cover::sheetCovers(window, *this)) return false;
    if (const QQuickItem* focus = window.activeFocusItem()) {
        if (cover::focusInOtherPopup(focus, *this)) return false;
        if (isTextObject(focus)) return false;
        if ((event.key() == Qt::Key_Up || event.key() == Qt::Key_Down) && isInList(focus)) return false;
    }
    if (!handlerObject_) return false;
    const std::optional<SongKey> key = SongKey::fromEvent(event);
    if (!key) return false;
    // The handler may close the screen and with it this monitor: nothing touches `this` after it.
    return handler_->handleKey(*key);
}

}  // namespace harmolade
