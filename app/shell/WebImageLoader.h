#pragma once
// Fetches and decodes the images of web addresses for the views (WebImage), one loader per QML
// engine, on a thread of its own: the engine's network factory makes the access manager there (for
// the application, the artwork network with its cache and limits), so neither a cached body nor a
// decoding ever runs on the window's thread. An image that cannot be had is a plain outcome, not a
// fault: it is reported to its view, which keeps its placeholder, and logged at debug level only.

#include <functional>
#include <map>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThread>
#include <QUrl>

class QQmlEngine;

namespace harmolade {

class WebImageWorker;

class WebImageLoader : public QObject {
    Q_OBJECT

public:
    // The engine's loader, made on first use as the engine's child.
    static WebImageLoader& of(QQmlEngine& engine);

    explicit WebImageLoader(QQmlEngine& engine);
    ~WebImageLoader() override;

    // The image at `url`, decoded no larger than it takes to cover `cover` (its own size when `cover`
    // is empty); `done` gets it on this thread, or a null image when it cannot be had. Never called
    // after cancel(). Returns the request's number.
    quint64 load(const QUrl& url, QSize cover, std::function<void(const QImage&)> done);
    void cancel(quint64 request);

    // Decodes `bytes` no larger than it takes to cover `cover`, as a view cropping it to that frame
    // needs it; a null image when the bytes are no image or too large to decode. Any thread.
    static QImage decode(const QByteArray& bytes, QSize cover);

private:
    void finished(quint64 request, const QImage& image);

    QThread thread_;
    WebImageWorker* worker_;  // on the thread, deleted as it ends
    quint64 next_ = 0;
    std::map<quint64, std::function<void(const QImage&)>> waiting_;
};

}  // namespace harmolade
