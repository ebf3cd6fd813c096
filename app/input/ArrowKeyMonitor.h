#pragma once
// Turns Up and Down pressed in its window into a step of -1 or +1, whatever has the focus there
// and whatever modifiers are held, and keeps those keys from everything else in the window.

#include <QtQml/qqmlregistration.h>

#include "app/input/InputMonitorItem.h"

namespace harmolade {

class ArrowKeyMonitor : public InputMonitorItem, public KeyMonitor {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ArrowKeyMonitor(QQuickItem* parent = nullptr);

    bool offerKey(const QKeyEvent& event) override;

signals:
    // -1 for Up, +1 for Down.
    void move(int step);

protected:
    void joinWindow(WindowInputFilter& filter) override;
};

}  // namespace harmolade
