#include "app/shell/Artwork.h"

#include <QRegularExpression>

namespace harmolade {

QUrl Artwork::imageURL(const Song& song) {
    if (song.artworkURL) return loadable(QUrl(QString::fromStdString(*song.artworkURL), QUrl::StrictMode));
    if (song.youtubeID) return videoThumbnail(QString::fromStdString(*song.youtubeID));
    return {};
}

bool Artwork::isVideoID(QStringView text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

QUrl Artwork::videoThumbnail(QStringView videoID) {
    if (!isVideoID(videoID)) return {};
    return loadable(QUrl(QStringLiteral("https://i.ytimg.com/vi/") + videoID.toString() + QStringLiteral("/mqdefault.jpg"),
                         QUrl::StrictMode));
}

QUrl Artwork::loadable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) return {};
    return url;
}

}  // namespace harmolade
