#pragma once
// One audio track on a media server, as a search finds it. Never stored.

#include <cstdint>
#include <map>
#include <optional>

#include <QString>
#include <QUrl>

namespace harmolade {

struct SourceTrack {
    QString id;  // the server's identifier of the track
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<double> duration;        // seconds
    std::optional<QString> fileExtension;  // without the dot
    std::optional<std::int64_t> size;      // bytes
    std::optional<QUrl> artworkURL;
    QUrl downloadURL;
    std::map<QString, QString> downloadHeaders;  // header fields the download must send

    bool operator==(const SourceTrack&) const = default;
};

}  // namespace harmolade

template <>
struct std::hash<harmolade::SourceTrack> {
    std::size_t operator()(const harmolade::SourceTrack& t) const noexcept;
};
