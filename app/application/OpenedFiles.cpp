/*
 * Sorts opened addresses into audio files to add and everything else, which is handed over at
 * once. The adds run side by side, and their continuations share one batch record that picks the
 * song to open. Command-line arguments become addresses in a separate step that calls none of the
 * routes.
 */
#include "app/application/OpenedFiles.h"

#include <memory>
#include <optional>
#include <vector>

#include <QDir>
#include <QRegularExpression>

namespace harmolade::openedFiles {

void route(const QUrl& url, const Routes& routes, QObject* context) { route(QList<QUrl>{url}, routes, context); }

void route(const QList<QUrl>& urls, const Routes& routes, QObject* context) {
    std::vector<QFuture<Result<Song>>> adds;
    for (const QUrl& url : urls) {
        if (isAudioFile(url))
            adds.push_back(routes.addAudioFile(std::filesystem::path(url.toLocalFile().toStdString())));
        else
            routes.handOver(url);
    }
    struct Batch {
        std::size_t waiting = 0;
        std::optional<Song> latest;  // the added song asked for last so far
        std::size_t latestIndex = 0;
    };
    auto batch = std::make_shared<Batch>();
    // The full count must stand before a continuation is attached, or an early finish could bring
    // it to zero too soon.
    batch->waiting = adds.size();
    // Nobody waits for an answer where the files were opened: the window gives it.
    for (std::size_t i = 0; i < adds.size(); ++i) {
        adds[i].then(context, [open = routes.open, refused = routes.refused, batch, i](const Result<Song>& song) {
            if (song) {
                // Request order decides, not finishing order: if add 2 ends before add 0, song 2
                // stays.
                if (!batch->latest || i > batch->latestIndex) {
                    batch->latest = *song;
                    batch->latestIndex = i;
                }
            } else {
                refused(QString::fromStdString(song.error().message));
            }
            // A refused add counts down too, so a failure that ends last still opens the latest
            // success; if all fail, nothing opens.
            if (--batch->waiting == 0 && batch->latest) open(*batch->latest);
        });
    }
}

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingFolder) {
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QList<QUrl> urls;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        // "file:" is tested apart because "file:/a.wav" lacks "://". A name such as "take:2.wav"
        // matches neither test and stays a path.
        if (argument.startsWith(QLatin1String("file:")) || withScheme.match(argument).hasMatch()) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid()) urls << url;
            continue;
        }
        urls << QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return urls;
}

}  // namespace harmolade::openedFiles
