/*
 * Picks a song's cover address from its stored artwork or its video and passes either through
 * loadable(), so one rule decides what may be fetched.
 */
#include "app/shell/Artwork.h"

#include <QRegularExpression>

#include "app/shell/AppConfig.h"

namespace harmolade {

QUrl Artwork::imageURL(const Song& song) {
    if (song.artworkURL) return loadable(QUrl(QString::fromStdString(*song.artworkURL), QUrl::StrictMode));
    if (song.youtubeID) return videoThumbnail(QString::fromStdString(*song.youtubeID));
    return {};
}

bool Artwork::isVideoID(QStringView text) {
    // \A and \z bind the whole text; "$" would also accept a trailing newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

QUrl Artwork::videoThumbnail(QStringView videoID) {
    // The video service's addresses are configured with the others; read once, as the program starts
    // with them.
    static const QString thumbnails = AppConfig::fromEnvironment().youTubeThumbnails;
    // The identifier becomes part of a path, so "/" or "?" must not get through.
    if (!isVideoID(videoID) || thumbnails.isEmpty()) return {};
    return loadable(QUrl(thumbnails + videoID.toString() + QStringLiteral("/mqdefault.jpg"), QUrl::StrictMode));
}

QUrl Artwork::loadable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) return {};
    return url;
}

}  // namespace harmolade
