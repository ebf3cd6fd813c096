/*
 * Maps each kind of server to its stored name and to its display texts, and a stored name back to
 * its kind. The way back searches allSourceKinds through rawValue(), so both directions share one
 * table, and a new kind must be added to that array to be readable.
 */
#include "shared/sources/SourceKind.h"

namespace harmolade {

std::string_view rawValue(SourceKind kind) {
    switch (kind) {
    case SourceKind::plex: return "plex";
    case SourceKind::jellyfin: return "jellyfin";
    case SourceKind::emby: return "emby";
    case SourceKind::subsonic: return "subsonic";
    }
    return "plex";
}

std::optional<SourceKind> sourceKindFromRawValue(std::string_view text) {
    for (SourceKind kind : allSourceKinds)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

QString displayName(SourceKind kind) {
    switch (kind) {
    case SourceKind::plex: return QStringLiteral("Plex");
    case SourceKind::jellyfin: return QStringLiteral("Jellyfin");
    case SourceKind::emby: return QStringLiteral("Emby");
    case SourceKind::subsonic: return QStringLiteral("Navidrome / Subsonic");
    }
    return {};
}

std::optional<QString> detail(SourceKind kind) {
    if (kind != SourceKind::subsonic) return std::nullopt;
    return QStringLiteral("Airsonic, Gonic, Nextcloud Music, Ampache and other Subsonic-compatible servers");
}

QString accountLabel(SourceKind kind) {
    // For the other kinds the label is the display name, so "Plex" serves as both.
    return kind == SourceKind::subsonic ? QStringLiteral("Music server") : displayName(kind);
}

}  // namespace harmolade
