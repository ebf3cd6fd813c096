#pragma once
// Connecting a Plex server without typing an address or a password: a PIN from the Plex sign-in
// service, approved by the user on Plex's web sign-in page, gives the account's token; the account's
// servers are listed, and the one the user picks is reached by probing all of its addresses at once.

#include <chrono>
#include <optional>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QString>
#include <QUrl>

#include "core/JsonCoding.h"
#include "shared/sources/SourceAccount.h"
#include "shared/sources/SourceResult.h"
#include "shared/sources/SourceUrl.h"

namespace harmolade {

class MusicSources;

class PlexSignIn {
public:
    struct Pin {
        qint64 id = 0;  // the PIN's number at the service
        QString code;
        QUrl authURL;  // the web sign-in page for this PIN

        bool operator==(const Pin&) const = default;
    };

    struct Server {
        QString id;  // the resource's client identifier
        QString name;
        QString accessToken;      // opens this server
        std::vector<QUrl> addresses;  // most preferred first: local, remote, relay

        bool operator==(const Server&) const = default;
    };

    struct Setup {
        QUrl serviceBase;    // the Plex sign-in service, against which its paths are resolved
        QUrl webSignInPage;  // the page of the Plex web application on which a PIN is approved
        std::chrono::milliseconds pollInterval{std::chrono::seconds(2)};  // between two checks of a PIN
    };

    // `sources` must outlive this object and every operation.
    PlexSignIn(const MusicSources& sources, Setup setup);

    const Setup& setup() const { return setup_; }

    QFuture<SourceResult<Pin>> createPin(std::stop_token stop = {}) const;
    // The sign-in page with this device, the code and the product in its fragment; the page's own
    // query stays as it is.
    QUrl authURL(const QString& code) const;
    // The account's token once the PIN was approved; nothing before.
    QFuture<SourceResult<std::optional<QString>>> checkPin(const Pin& pin, std::stop_token stop = {}) const;
    // Checks the PIN every poll interval, without limit, until a token comes, a check fails or `stop`
    // is requested (which ends the wait at once, also during a pause).
    QFuture<SourceResult<QString>> waitForToken(const Pin& pin, std::stop_token stop = {}) const;
    // The account's servers, in the order the service lists them.
    QFuture<SourceResult<std::vector<Server>>> servers(const QString& token, std::stop_token stop = {}) const;
    // The account of a server, through its most preferred address that answers within `timeout`; all
    // addresses are probed at once, and the others become the account's further addresses.
    QFuture<SourceResult<SourceAccount>> account(const Server& server, std::chrono::milliseconds timeout,
                                                 std::stop_token stop = {}) const;

    // One resource of the service's list as a server; nothing unless it provides a server and has an
    // identifier and an access token.
    static std::optional<Server> server(const json::Json& resource);
    // 0 local, 1 remote, 2 relay.
    static int connectionRank(const json::Json& connection);

private:
    // One request to the sign-in service, its reply read as JSON.
    QFuture<SourceResult<json::Json>> serviceJSON(const QByteArray& method, const QString& path, const QueryItems& query,
                                                  const std::optional<QString>& token, std::stop_token stop) const;

    const MusicSources& sources_;
    Setup setup_;
};

}  // namespace harmolade
