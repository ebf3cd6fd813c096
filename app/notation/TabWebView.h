#pragma once
// Shows a TabController's one web view: while a TabWebView has the controller, the view is its child
// and fills it. Any number may come and go; the view moves to the last one given the controller, and
// entering a window delivers the controller's queued scripts.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/notation/TabController.h"
#include "app/shell/BorrowedItemHost.h"

namespace harmolade {

class TabWebView : public BorrowedItemHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::TabController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit TabWebView(QQuickItem* parent = nullptr);

    TabController* controller() const { return controller_; }
    void setController(TabController* controller);

signals:
    void controllerChanged();

private:
    QPointer<TabController> controller_;
};

}  // namespace harmolade
