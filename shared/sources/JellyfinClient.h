#pragma once
// The client of one Jellyfin or Emby server. Both kinds speak one interface; they differ only in the
// header that carries the authorization and in the address a track downloads from.

#include <optional>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include "core/JsonCoding.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/SourceUrl.h"

namespace harmolade {

class JellyfinClient final : public MusicSourceClient {
public:
    struct SignedIn {
        SourceAccount account;
        QString token;  // the access token, kept as the account's secret
    };

    // `account.kind` is jellyfin or emby.
    JellyfinClient(const MusicSources& sources, SourceAccount account, QString token);

    // Signs in at a typed address (jellyfin or emby): the new account, named after the server when
    // it tells its name, else after its host, and the access token.
    static QFuture<SourceResult<SignedIn>> signIn(const MusicSources& sources, SourceKind kind, const QString& address,
                                                  const QString& username, const QString& password,
                                                  std::stop_token stop = {});

    const SourceAccount& account() const override { return account_; }
    const QString& token() const { return token_; }

    // Tracks whose names match, then tracks of the first three matching artists while fewer than
    // `limit` have come; each track once, where it came first. The name and artist searches run at
    // the same time.
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString& query, int limit,
                                                           std::stop_token stop = {}) const override;

    // One item of an items reply as a track; nothing without "Id" or "Name".
    std::optional<SourceTrack> track(const json::Json& item) const;

    // The "MediaBrowser …" value that identifies the application, the device and, when given, the
    // token; the identification values keep only printable ASCII.
    static QString authorizationValue(const MusicSources& sources, const std::optional<QString>& token);
    // Sets the authorization headers of `kind` on the request: "Authorization" for Jellyfin;
    // "X-Emby-Authorization" and, with a token, "X-Emby-Token" for Emby.
    static void authorize(QNetworkRequest& request, SourceKind kind, const MusicSources& sources,
                          const std::optional<QString>& token);

    // The item objects of an items request with the caller's query items and the fixed ones.
    QFuture<SourceResult<std::vector<json::Json>>> items(QueryItems query, std::stop_token stop = {}) const;
    // The identifiers of the (at most three) artists matching `text`.
    QFuture<SourceResult<std::vector<QString>>> artistIDs(const QString& text, std::stop_token stop = {}) const;

private:
    // A GET of `path` with the account's user and the authorization, its reply read as JSON.
    QFuture<SourceResult<json::Json>> getJson(const QString& path, QueryItems query, std::stop_token stop) const;

    SourceAccount account_;
    QString token_;
};

}  // namespace harmolade
