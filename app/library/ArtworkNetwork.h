#pragma once
// The network the views load images through (cover art from the web, fetched by WebImage). Each access
// manager the QML engine asks for keeps its replies on disk under the cache folder, gives up on a reply
// that stalls, and stops a body larger than any cover, so a slow or hostile server neither hangs a
// row's load nor fills memory. A stopped load fails, and the view keeps its placeholder.

#include <chrono>
#include <filesystem>

#include <QtGlobal>
#include <QQmlNetworkAccessManagerFactory>

namespace harmolade {

class ArtworkNetwork : public QQmlNetworkAccessManagerFactory {
public:
    struct Limits {
        std::chrono::milliseconds stall{30'000};  // no byte for this long ends the load
        qint64 maxBodyBytes = 16 << 20;
        qint64 cacheBytes = 64 << 20;
    };

    // The cache lives in `cacheFolder` (created on first use); the engine's managers share it.
    explicit ArtworkNetwork(std::filesystem::path cacheFolder);
    ArtworkNetwork(std::filesystem::path cacheFolder, Limits limits);

    // The application's: under the cache root, in "Artwork".
    static std::filesystem::path defaultCacheFolder();

    // Called by the engine, possibly on its image-loading thread.
    QNetworkAccessManager* create(QObject* parent) override;

private:
    std::filesystem::path cacheFolder_;
    Limits limits_;
};

}  // namespace harmolade
