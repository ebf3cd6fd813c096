#pragma once
// Cover art addresses. A song's cover is its stored artwork address, else the medium thumbnail of its
// online video. Artwork addresses arrive in other people's song files and from the network, so only
// web addresses are ever loaded: never a local file, a resource, inline data or another scheme (the
// stored value itself is left alone).

#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "shared/Song.h"

namespace harmolade {

class Artwork {
public:
    // The address the song's artwork view loads; empty for none (the placeholder). A stored artwork
    // address wins over the video even when it is not one that may be loaded.
    static QUrl imageURL(const Song& song);
    // The video service's medium thumbnail of the video, from the configured thumbnails
    // ("HARMOLADE_YOUTUBE_THUMBNAILS"); empty unless the identifier is only letters, digits, "_" and "-".
    static QUrl videoThumbnail(QStringView videoID);
    static bool isVideoID(QStringView text);
    // The address when it is an absolute http or https address with a host; else empty.
    static QUrl loadable(const QUrl& url);
};

// For the views: the same rule, from QML.
class ArtworkAddress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ArtworkAddress(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QUrl loadable(const QUrl& url) const { return Artwork::loadable(url); }
};

}  // namespace harmolade
