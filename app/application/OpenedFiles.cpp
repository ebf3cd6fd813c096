#include "app/application/OpenedFiles.h"

#include <QDir>
#include <QRegularExpression>

namespace harmolade::openedFiles {

void route(const QUrl& url, const Routes& routes, QObject* context) {
    if (isAudioFile(url)) {
        // Nobody waits for an answer where the file was opened: the window gives it.
        routes.addAudioFile(std::filesystem::path(url.toLocalFile().toStdString()))
            .then(context, [open = routes.open, refused = routes.refused](const Result<Song>& song) {
                if (song)
                    open(*song);
                else
                    refused(QString::fromStdString(song.error().message));
            });
        return;
    }
    routes.handOver(url);
}

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingFolder) {
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QList<QUrl> urls;
    const QDir folder(workingFolder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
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
