#pragma once
// Shows a tab browser's web view: while a TabBrowserPage has the browser, the view is its child and
// fills it. The view belongs to the browser and moves to the last page given the browser.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/shell/BorrowedItemHost.h"
#include "app/web/TabBrowser.h"

namespace harmolade {

class TabBrowserPage : public BorrowedItemHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::TabBrowser* browser READ browser WRITE setBrowser NOTIFY browserChanged)

public:
    explicit TabBrowserPage(QQuickItem* parent = nullptr);

    TabBrowser* browser() const { return browser_; }
    void setBrowser(TabBrowser* browser);

signals:
    void browserChanged();

private:
    QPointer<TabBrowser> browser_;
};

}  // namespace harmolade
