#pragma once
// The client of a server that speaks the Subsonic API (Navidrome, Airsonic, Gonic and others). Every
// address carries the authentication: a salted MD5 token of the password, or, for a server that
// accepts only the older form, the password itself in hexadecimal.

#include <optional>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QString>
#include <QUrl>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/SourceUrl.h"

namespace harmolade {

class SubsonicClient final : public MusicSourceClient {
public:
    static inline const QString apiVersion = QStringLiteral("1.16.1");

    SubsonicClient(const MusicSources& sources, SourceAccount account, QString password);

    // Connects the server at a typed address: a ping checks the user name and password (in the older
    // form when the server refuses the token), and the new account is named after the server's
    // software and host.
    static QFuture<SourceResult<SourceAccount>> connect(const MusicSources& sources, const QString& address,
                                                        const QString& username, const QString& password,
                                                        std::stop_token stop = {});

    const SourceAccount& account() const override { return account_; }

    // The songs matching `query`, at most `limit`, in the server's order; videos left out.
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString& query, int limit,
                                                           std::stop_token stop = {}) const override;

    // The "subsonic-response" object of a call. Errors 40 and 50 are signInFailed; any other error
    // of the server is subsonicFailure(code).
    QFuture<SourceResult<json::Json>> request(const QString& method, QueryItems parameters,
                                              std::stop_token stop = {}) const;

    // The address of a call, with authentication made afresh (a new salt for every address).
    QUrl url(const QString& method, QueryItems parameters = {}) const;

    // One song of a search reply as a track; nothing without an id or title, or for a video.
    std::optional<SourceTrack> track(const json::Json& song) const;

private:
    SourceAccount account_;
    QString password_;
};

// A Subsonic server's error that has no SourceError of its own, with the server's code (0 when it
// sent none): an Error of this domain, whose message the user reads.
inline constexpr char kSubsonicFailureDomain[] = "SubsonicFailure";
Error subsonicFailure(int code);
// The server's code when the failure is a Subsonic error.
std::optional<int> subsonicFailureCode(const SourceFailure& failure);

// A reply's "subsonic-response" when its status is "ok"; else the failure its error code stands for
// (40 and 50: sign-in failed), or an unexpected response.
SourceResult<json::Json> subsonicResponse(const QByteArray& body);

}  // namespace harmolade
