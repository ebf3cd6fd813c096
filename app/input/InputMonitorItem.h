#pragma once
// Base of the invisible monitor items: joins the window's input filter while the item is in a
// window and leaves it when the item moves out or ends.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "app/input/WindowInputFilter.h"

namespace harmolade {

class InputMonitorItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit InputMonitorItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
    ~InputMonitorItem() override { leaveWindow(); }

protected:
    // Registers the monitor with the filter of the window it has just joined.
    virtual void joinWindow(WindowInputFilter& filter) = 0;

    // Whether the monitor may act at all: in a window, shown and enabled.
    bool isActive() const { return window() && isVisible() && isEnabled(); }

    void itemChange(ItemChange change, const ItemChangeData& data) override {
        if (change == ItemSceneChange) {
            leaveWindow();
            if (data.window) {
                filter_ = &WindowInputFilter::of(*data.window);
                joinWindow(*filter_);
            }
        }
        QQuickItem::itemChange(change, data);
    }

private:
    void leaveWindow() {
        if (filter_) filter_->removeMonitorsOf(this);
        filter_ = nullptr;
    }

    QPointer<WindowInputFilter> filter_;
};

}  // namespace harmolade
