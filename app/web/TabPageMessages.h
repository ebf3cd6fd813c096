#pragma once
// The object the tab site page script posts to over the web channel, as "ugassist". The channel lives
// only in the application's script world, so the site's own scripts cannot reach it. It holds the
// browser weakly: a message that arrives after the browser is gone is dropped.

#include <QObject>
#include <QPointer>
#include <QString>

namespace harmolade {

class TabBrowser;

class TabPageMessages : public QObject {
    Q_OBJECT

public:
    explicit TabPageMessages(TabBrowser* browser, QObject* parent = nullptr);

    // One message body as JSON text.
    Q_INVOKABLE void post(const QString& text);

private:
    QPointer<TabBrowser> browser_;
};

}  // namespace harmolade
