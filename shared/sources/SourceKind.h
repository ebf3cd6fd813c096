#pragma once
// The kinds of media server the application speaks to, stored and sent as their raw names.

#include <array>
#include <optional>
#include <string_view>

#include <QString>

namespace harmolade {

enum class SourceKind { plex, jellyfin, emby, subsonic };

// In the order the settings screen offers them.
inline constexpr std::array<SourceKind, 4> allSourceKinds = {SourceKind::plex, SourceKind::jellyfin,
                                                             SourceKind::emby, SourceKind::subsonic};

// "plex", "jellyfin", "emby", "subsonic".
std::string_view rawValue(SourceKind kind);
// Exactly one of the four raw values, case-sensitively; anything else is no kind.
std::optional<SourceKind> sourceKindFromRawValue(std::string_view text);

// The kind's title in lists and pickers.
QString displayName(SourceKind kind);
// A second line under the title; only Subsonic has one.
std::optional<QString> detail(SourceKind kind);
// What an account of this kind is called when it has no name of its own ("Music server" for Subsonic).
QString accountLabel(SourceKind kind);

}  // namespace harmolade
