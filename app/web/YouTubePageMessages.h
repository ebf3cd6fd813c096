#pragma once
// The object the video player page posts to over the web channel, as "youtube". The page's view
// keeps it; it holds the controller weakly, so the controller, which owns the view, is not kept alive
// by its own page, and a message that arrives after the controller is gone is dropped.

#include <QObject>
#include <QPointer>
#include <QString>

namespace harmolade {

class YouTubeVideoController;

class YouTubePageMessages : public QObject {
    Q_OBJECT

public:
    explicit YouTubePageMessages(YouTubeVideoController* controller, QObject* parent = nullptr);

    // One message body as JSON text.
    Q_INVOKABLE void post(const QString& text);

private:
    QPointer<YouTubeVideoController> controller_;
};

}  // namespace harmolade
