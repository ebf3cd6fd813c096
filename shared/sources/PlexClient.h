#pragma once
// The client of one Plex Media Server. The token travels as a query item of every address (never as
// a header), so track and artwork addresses work on their own. A server found through the Plex
// sign-in has further addresses, tried in turn when one cannot be reached.

#include <chrono>
#include <optional>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include "core/JsonCoding.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/SourceUrl.h"

namespace harmolade {

class PlexClient final : public MusicSourceClient {
public:
    // `requestTimeout` serves the requests whose operation names no time-out of its own.
    PlexClient(const MusicSources& sources, SourceAccount account, QString token,
               std::chrono::milliseconds requestTimeout);

    // Checks that an address answers as a Plex server and gives its new account, named after the
    // server's friendly name. `token` is empty for a server typed in by hand.
    static QFuture<SourceResult<SourceAccount>> connect(const MusicSources& sources, const QString& address,
                                                        const QString& token, std::chrono::milliseconds timeout,
                                                        std::stop_token stop = {});

    // A typed address with Plex's port, 32400, when it names no port and no scheme; white space and
    // trailing "/" are removed first.
    static QString withDefaultPort(const QString& typed);

    const SourceAccount& account() const override { return account_; }
    const QString& token() const { return token_; }
    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }

    // Searches the base address, then each further address while the previous one is unreachable;
    // an address with another after it gets the short fall-back time-out.
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString& query, int limit,
                                                           std::stop_token stop = {}) const override;

    // One search at the base address: the tracks found, then the tracks of the first two artists and
    // the first three albums while fewer than `limit` have come; each track once.
    QFuture<SourceResult<std::vector<SourceTrack>>> searchCurrentAddress(const QString& query, int limit,
                                                                         std::stop_token stop = {}) const;

    // One GET of a path, its reply read as a JSON object.
    QFuture<SourceResult<json::Json>> getJSON(const QString& path, QueryItems query = {},
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                              std::stop_token stop = {}) const;

    // The address of a path at the base address, with the token (when there is one), the device's
    // identifier and the product name as query items.
    QUrl url(const QString& path, QueryItems query = {}) const;
    QUrl artworkURL(const QString& thumb) const;

    // One metadata entry of a reply as a track; nothing when it is not a track with media to fetch.
    std::optional<SourceTrack> track(const json::Json& metadata) const;

    // The "Metadata" entries of every hub of that type, in hub order.
    static std::vector<json::Json> metadata(const QString& type, const std::vector<json::Json>& hubs);

    // The headers of every request to a Plex server and to the Plex sign-in service.
    static void setPlexHeaders(QNetworkRequest& request, const MusicSources& sources);

private:
    SourceAccount account_;
    QString token_;
    std::chrono::milliseconds requestTimeout_;
};

}  // namespace harmolade
