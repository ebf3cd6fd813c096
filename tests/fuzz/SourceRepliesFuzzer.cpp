// Fuzz target: the replies of the media servers a user connects: Jellyfin and Emby items, a Subsonic
// search and a Plex hub search. The first byte chooses the server; the rest is the reply's body, read
// the way each client reads it, down to the tracks it offers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include "shared/sources/JellyfinClient.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/PlexClient.h"
#include "shared/sources/SourceJson.h"
#include "shared/sources/SubsonicClient.h"

namespace {

using namespace harmolade;
using namespace harmolade::sourcing;

struct Clients {
    Clients()
        : settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
          sources(network, settings, MusicSources::Setup{}),
          jellyfin(sources, account(SourceKind::jellyfin), QStringLiteral("token")),
          subsonic(sources, account(SourceKind::subsonic), QStringLiteral("password")),
          plex(sources, account(SourceKind::plex), QStringLiteral("token"), std::chrono::seconds(30)) {}

    static SourceAccount account(SourceKind kind) {
        SourceAccount a;
        a.id = Uuid::random();
        a.kind = kind;
        a.name = QStringLiteral("Server");
        a.baseURL = QUrl(QStringLiteral("http://127.0.0.1:8096/base"));
        a.userID = QStringLiteral("user");
        return a;
    }

    QTemporaryDir folder;
    QSettings settings;
    QNetworkAccessManager network;
    MusicSources sources;
    JellyfinClient jellyfin;
    SubsonicClient subsonic;
    PlexClient plex;
};

Clients& clients() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Clients made;
    return made;
}

void readJellyfin(const json::Json& reply) {
    for (const json::Json& item : objectsIn(member(reply, "Items"))) (void)clients().jellyfin.track(item);
}

// The whole body goes through the client's own reading of the status and the error code.
void readSubsonic(const QByteArray& body) {
    const auto response = subsonicResponse(body);
    if (!response.ok()) {
        if (response.isCancelled()) std::abort();  // a reply is never a cancellation
        return;
    }
    const json::Json* result = objectMember(response.value(), "searchResult3");
    if (!result) return;
    for (const json::Json& song : objectsIn(member(*result, "song"))) (void)clients().subsonic.track(song);
}

void readPlex(const json::Json& reply) {
    const json::Json* container = objectMember(reply, "MediaContainer");
    if (!container) return;
    const auto hubs = objectsIn(member(*container, "Hub"));
    for (const char* type : {"track", "artist", "album"})
        for (const json::Json& entry : PlexClient::metadata(QString::fromLatin1(type), hubs))
            (void)clients().plex.track(entry);
    for (const json::Json& entry : objectsIn(member(*container, "Metadata"))) (void)clients().plex.track(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] % 3 == 1) {
        readSubsonic(body);
        return 0;
    }
    const auto reply = parsedJson(body);
    if (!reply) return 0;
    if (data[0] % 3 == 0) readJellyfin(*reply);
    else readPlex(*reply);
    return 0;
}
