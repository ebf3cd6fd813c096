#pragma once
// The object the notation page posts its messages to over the web channel, as "melodrasco".
// It holds the controller weakly: messages that arrive after the controller is gone are dropped.

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/notation/TabController.h"

namespace harmolade {

class PageMessageReceiver : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void setController(TabController* controller) { controller_ = controller; }

    // One message body as JSON text.
    Q_INVOKABLE void post(const QString& text);

private:
    QPointer<TabController> controller_;
};

}  // namespace harmolade
