#pragma once
// What every media-server client shares: the values that identify the application and this device to
// a server, the naming of accounts and the hosts shown for them, the local-network host test, the
// file-name rule of downloaded tracks, and the one request through which clients fetch a reply.
//
// The application makes one, on the network manager of its main thread, the QSettings behind its
// Settings (for "musicSources.deviceID") and the version and Plex direct-connection domain of its
// AppConfig; tests pass plain values. Requests are made on the manager's thread.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>
#include <QStringView>
#include <QUrl>

#include "core/Uuid.h"
#include "shared/sources/SourceAccount.h"
#include "shared/sources/SourceKind.h"
#include "shared/sources/SourceResult.h"

class QNetworkAccessManager;
class QSettings;

namespace harmolade {

class MusicSourceClient;

// How long a request may stay without any data moving before it fails as unreachable.
struct SourceTimeouts {
    std::chrono::milliseconds request{std::chrono::seconds(20)};   // every server request
    std::chrono::milliseconds download{std::chrono::seconds(60)};  // a track's file
    // A Plex address with another one to fall back on, and each probe of a Plex server's addresses.
    std::chrono::milliseconds fallback{std::chrono::seconds(6)};
};

// One request as a client builds it: the address and headers, the method and the body.
struct SourceRequest {
    QNetworkRequest request;
    QByteArray method = "GET";
    QByteArray body;
};

class MusicSources {
public:
    struct Setup {
        QString appVersion;              // blank: "1.0"
        QString directConnectionDomain;  // dot-led; Plex names each server's certificate under it
        std::optional<QString> deviceName;  // unset: the computer's name
        SourceTimeouts timeouts;
    };

    static inline const QString appName = QStringLiteral("Harmolade");
    static inline const QString deviceIDKey = QStringLiteral("musicSources.deviceID");

    // Both must outlive this object and every client made on it.
    MusicSources(QNetworkAccessManager& network, QSettings& settings, Setup setup);
    MusicSources(const MusicSources&) = delete;
    MusicSources& operator=(const MusicSources&) = delete;

    QNetworkAccessManager& network() const { return network_; }
    const SourceTimeouts& timeouts() const { return setup_.timeouts; }

    // The computer's name as the user set it, worked out once: PRETTY_HOSTNAME of /etc/machine-info,
    // else the host name, else "Mac".
    QString deviceName() const;
    // This installation's identifier, worked out once: the one kept under "musicSources.deviceID",
    // or a new random UUID (upper case) kept there from now on.
    QString deviceID() const;
    QString appVersion() const;

    // The name to show for an account: the typed name trimmed, unless it is empty or looks like a
    // server identifier; then the kind's label, with " on " and the shown host when there is a host.
    QString displayName(const QString& name, SourceKind kind, const std::optional<QString>& host) const;
    // The same with the host of `address`, when it has one.
    QString displayName(const QString& name, SourceKind kind, const QUrl& address) const;
    // A Plex direct-connection host ("10-0-0-5.<hash>.<domain>") as its address, else "Plex relay";
    // any other host unchanged.
    QString displayHost(const QString& host) const;
    // The address shown under an account: its shown host, or the whole address when it has no host.
    QString displayAddress(const SourceAccount& account) const;

    // A new account, its name passed through displayName() with the host of `baseURL`.
    SourceAccount newAccount(SourceKind kind, const QString& name, const QUrl& baseURL,
                             std::optional<QString> username, std::optional<QString> userID,
                             Uuid id = Uuid::random()) const;

    // Whether a typed host (with an optional ":port") names a machine on the local network, so that a
    // typed address without a scheme is reached over plain http.
    static bool isLocalHost(QStringView host);

    // The stem of the file name a downloaded track is saved under: never empty, never with a path
    // separator or a leading dot, at most 80 characters as the user sees them.
    static QString safeFileName(const QString& title);

    // The client of the account's kind with its secret: a Jellyfin client for Jellyfin and Emby (the
    // access token), a Subsonic client (the password), a Plex client (the token) with the request
    // time-out.
    std::unique_ptr<MusicSourceClient> client(const SourceAccount& account, const QString& secret) const;

    // Sends the request with this time-out (replacing the request's own) and gives the reply body.
    // 401/403 → signInFailed; another status outside 2xx → server(status); a transport failure →
    // unreachable(host); stopping `stop` → cancelled, never an error. Never retried.
    QFuture<SourceResult<QByteArray>> data(const SourceRequest& request, std::chrono::milliseconds timeout,
                                           std::stop_token stop = {}) const;

private:
    QNetworkAccessManager& network_;
    QSettings& settings_;
    Setup setup_;

    mutable std::once_flag deviceNameOnce_;
    mutable QString deviceName_;
    mutable std::once_flag deviceIDOnce_;
    mutable QString deviceID_;
};

// The computer's name from the text of /etc/machine-info: its PRETTY_HOSTNAME, unquoted; nothing
// when it has none.
std::optional<QString> prettyHostname(const QByteArray& machineInfo);

}  // namespace harmolade
