#include "app/library/ArtworkNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>

#include "shared/AppPaths.h"

namespace harmolade {

namespace {

// Ends every reply whose body grows, or is announced, past the limit.
class CappedAccessManager : public QNetworkAccessManager {
public:
    CappedAccessManager(qint64 maxBodyBytes, QObject* parent) : QNetworkAccessManager(parent), max_(maxBodyBytes) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        const qint64 max = max_;
        // Past the limit the transfer waits (the reply holds one byte more), and a body without a
        // stated length ends when the stall time runs out. A stated length beyond the limit ends
        // the load as soon as the headers arrive. The stop is queued: ending a reply from inside
        // its own signals leaves the image loader waiting for ever.
        reply->setReadBufferSize(max + 1);
        const auto stop = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, max, stop] {
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > max) stop();
        });
        connect(reply, &QNetworkReply::downloadProgress, reply, [max, stop](qint64 received, qint64 total) {
            if (received > max || total > max) stop();
        });
        // Yet a reply can end before its stop comes: the buffer's size reaches the transfer's thread
        // only after the request went out, a body that ends with its connection is read whole, and
        // when this thread is late the end is queued before the stop. Such a body is dropped as the
        // reply finishes, before the engine (whose slot was connected after this one) reads it, so
        // the load fails like a stopped one; nor is it kept in the cache.
        connect(reply, &QNetworkReply::finished, reply, [this, reply, max] {
            if (reply->bytesAvailable() <= max) return;
            reply->skip(reply->bytesAvailable());
            if (cache()) cache()->remove(reply->url());
        });
        return reply;
    }

private:
    qint64 max_;
};

}  // namespace

ArtworkNetwork::ArtworkNetwork(std::filesystem::path cacheFolder) : ArtworkNetwork(std::move(cacheFolder), Limits{}) {}

ArtworkNetwork::ArtworkNetwork(std::filesystem::path cacheFolder, Limits limits)
    : cacheFolder_(std::move(cacheFolder)), limits_(limits) {}

std::filesystem::path ArtworkNetwork::defaultCacheFolder() { return paths::cacheRoot() / "Artwork"; }

QNetworkAccessManager* ArtworkNetwork::create(QObject* parent) {
    auto* manager = new CappedAccessManager(limits_.maxBodyBytes, parent);
    manager->setTransferTimeout(static_cast<int>(limits_.stall.count()));
    auto* cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(QString::fromStdString(cacheFolder_.string()));
    cache->setMaximumCacheSize(limits_.cacheBytes);
    manager->setCache(cache);
    return manager;
}

}  // namespace harmolade
