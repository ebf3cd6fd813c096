#pragma once
// Shows a video controller's web view: while a YouTubeVideoHost has the controller, the view is its
// child and fills it. The view belongs to the controller (the video keeps its page when the host
// goes) and moves to the last host given the controller.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/shell/BorrowedItemHost.h"
#include "app/web/YouTubeVideoController.h"

namespace harmolade {

class YouTubeVideoHost : public BorrowedItemHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::YouTubeVideoController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit YouTubeVideoHost(QQuickItem* parent = nullptr);

    YouTubeVideoController* controller() const { return controller_; }
    void setController(YouTubeVideoController* controller);

signals:
    void controllerChanged();

private:
    QPointer<YouTubeVideoController> controller_;
};

}  // namespace harmolade
