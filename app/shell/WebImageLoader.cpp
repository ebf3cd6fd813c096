/*
 * Fetches and decodes images on one low-priority thread per engine. load() files the callback
 * under a new number and queues a fetch for the worker; the worker decodes the body and queues the
 * image back, and finished() runs the callback on the loader's thread. waiting_ is touched only on
 * the loader's thread and replies_ only on the worker's, so neither needs a lock. Queued calls
 * keep their order, so a cancel never overtakes its own fetch.
 */
#include "app/shell/WebImageLoader.h"

#include <map>

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcWebImage, "org.harmolade.Harmolade.artwork")

}  // namespace

// Lives on the loader's thread: its access manager, and the replies still running.
class WebImageWorker : public QObject {
public:
    using Report = std::function<void(quint64 request, const QImage& image)>;

    explicit WebImageWorker(QQmlNetworkAccessManagerFactory* factory) : factory_(factory) {}

    void fetch(quint64 request, const QUrl& url, QSize cover, const Report& report) {
        QNetworkReply* reply = manager().get(QNetworkRequest(url));
        replies_[request] = reply;
        // Connected after the manager's own handlers, which may drop a body beyond its limit first.
        connect(reply, &QNetworkReply::finished, this, [this, reply, request, url, cover, report] {
            replies_.erase(request);
            reply->deleteLater();
            QImage image;
            if (reply->error() != QNetworkReply::NoError)
                qCDebug(lcWebImage) << "no image from" << url.toDisplayString() << reply->errorString();
            else if ((image = WebImageLoader::decode(reply->readAll(), cover)).isNull())
                qCDebug(lcWebImage) << "no image in what" << url.toDisplayString() << "sent";
            report(request, image);
        });
    }

    void cancel(quint64 request) {
        const auto found = replies_.find(request);
        if (found == replies_.end()) return;
        QNetworkReply* reply = found->second;
        replies_.erase(found);
        // abort() emits finished; cut off first, it cannot report a cancelled request or look for
        // it in replies_ again.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }

private:
    QNetworkAccessManager& manager() {
        // Made on the first fetch, so the factory is called, and its manager lives, on the
        // worker's thread.
        if (!manager_) manager_ = factory_ ? factory_->create(this) : new QNetworkAccessManager(this);
        return *manager_;
    }

    QQmlNetworkAccessManagerFactory* factory_;
    QNetworkAccessManager* manager_ = nullptr;
    std::map<quint64, QNetworkReply*> replies_;
};

WebImageLoader& WebImageLoader::of(QQmlEngine& engine) {
    if (auto* loader = engine.findChild<WebImageLoader*>(QString(), Qt::FindDirectChildrenOnly)) return *loader;
    return *new WebImageLoader(engine);
}

WebImageLoader::WebImageLoader(QQmlEngine& engine) : QObject(&engine) {
    worker_ = new WebImageWorker(engine.networkAccessManagerFactory());
    worker_->moveToThread(&thread_);
    // Deferred deletes still run as a thread ends, so the worker goes on its own thread, with the
    // manager and replies it uses there.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("web images"));
    thread_.start(QThread::LowPriority);
}

WebImageLoader::~WebImageLoader() {
    // quit() only ends the event loop: a decoding under way is finished first, and wait() blocks
    // until then. thread_ must have stopped before it is destroyed as a member.
    thread_.quit();
    thread_.wait();
}

quint64 WebImageLoader::load(const QUrl& url, QSize cover, std::function<void(const QImage&)> done) {
    const quint64 request = ++next_;
    waiting_[request] = std::move(done);
    // The worker reports on its thread; the answer comes here as an event, dropped with this loader.
    const WebImageWorker::Report report = [this](quint64 answered, const QImage& image) {
        QMetaObject::invokeMethod(this, [this, answered, image] { finished(answered, image); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, request, url, cover, report] { worker->fetch(request, url, cover, report); },
        Qt::QueuedConnection);
    return request;
}

void WebImageLoader::cancel(quint64 request) {
    // Erased at once, so an answer already on its way finds no callback; the message to the worker
    // only ends the download early.
    if (waiting_.erase(request) == 0) return;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, request] { worker->cancel(request); }, Qt::QueuedConnection);
}

void WebImageLoader::finished(quint64 request, const QImage& image) {
    const auto found = waiting_.find(request);
    if (found == waiting_.end()) return;
    // Taken out of the map before the call, because the callback may itself load or cancel and so
    // change the map.
    const auto done = std::move(found->second);
    waiting_.erase(found);
    done(image);
}

QImage WebImageLoader::decode(const QByteArray& bytes, QSize cover) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    // With a cover of 200x200, a 1000x500 original is read at 400x200. One of 150x100 would have
    // to grow to 300x200, so it is read at its own size.
    if (!cover.isEmpty() && original.isValid()) {
        // Never larger than it is: only ever scaled down.
        const QSize scaled = original.scaled(cover, Qt::KeepAspectRatioByExpanding);
        if (scaled.width() < original.width() && scaled.height() < original.height()) reader.setScaledSize(scaled);
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace harmolade
