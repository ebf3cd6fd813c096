#pragma once
// One hit of a song search: what was found, and where the song can be had.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <QString>
#include <QUrl>

#include "core/Uuid.h"
#include "shared/sources/SourceTrack.h"

namespace harmolade {

// The text of a record's optional field, as a hit carries it.
inline std::optional<QString> optionalText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

struct FoundSong {
    // Already a song of the library.
    struct Library {
        Uuid songID;
        bool operator==(const Library&) const = default;
    };
    // An audio file on this computer that can be imported.
    struct File {
        QUrl url;
        bool operator==(const File&) const = default;
    };
    // An item of a device's own media library. Nothing here finds such items, and picking one does
    // nothing, but a hit can carry one.
    struct DeviceItem {
        std::uint64_t itemID = 0;
        bool operator==(const DeviceItem&) const = default;
    };
    // A media-server track, kept whole so that it can be downloaded later. Its download address and
    // headers hold the server's token: they never leave C++ and are never logged.
    struct Server {
        SourceTrack track;
        bool operator==(const Server&) const = default;
    };
    // Found, but it cannot be added; the reason is shown to the user.
    struct Unavailable {
        QString reason;
        bool operator==(const Unavailable&) const = default;
    };
    using Origin = std::variant<Library, File, DeviceItem, Server, Unavailable>;

    // Unique across all sections: "library/", "music/" or "file/" before the item's own id, or the
    // media-server account's upper-case UUID and "/" before the server's track id.
    QString id;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<double> duration;  // seconds
    std::optional<QUrl> artworkURL;
    std::optional<QString> detail;  // a short second line: file type and size, folder
    Origin origin;

    bool isUnavailable() const { return std::holds_alternative<Unavailable>(origin); }

    bool operator==(const FoundSong&) const = default;
};

}  // namespace harmolade

template <>
struct std::hash<harmolade::FoundSong> {
    std::size_t operator()(const harmolade::FoundSong& song) const noexcept;
};
