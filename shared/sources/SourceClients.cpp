// The client factory: one client per kind of server.

#include "shared/sources/JellyfinClient.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/PlexClient.h"
#include "shared/sources/SubsonicClient.h"

namespace harmolade {

std::unique_ptr<MusicSourceClient> MusicSources::client(const SourceAccount& account, const QString& secret) const {
    switch (account.kind) {
    case SourceKind::jellyfin:
    // Both kinds share one client class; the account passed along still carries the kind.
    case SourceKind::emby:
        return std::make_unique<JellyfinClient>(*this, account, secret);
    case SourceKind::subsonic:
        return std::make_unique<SubsonicClient>(*this, account, secret);
    case SourceKind::plex:
        return std::make_unique<PlexClient>(*this, account, secret, timeouts().request);
    }
    // Reached only by a value outside the enumerators. With no default case above, the compiler
    // can warn when a new kind is not handled.
    return nullptr;
}

}  // namespace harmolade
