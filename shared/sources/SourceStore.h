#pragma once
// The connected media servers (Plex, Jellyfin, Emby, Subsonic): the one list of accounts, in the order
// they were connected, kept in the settings under "musicSources.accounts" as UTF-8 JSON, and each
// account's secret in the secret store of its own service. It hands out one client per account.
// Main thread; every change is written through at once.

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QString>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/SourceAccount.h"
#include "shared/sources/SourceSecrets.h"

namespace harmolade {

class MusicSources;

class SourceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int accountCount READ accountCount NOTIFY accountsChanged)

public:
    // The secret-store service of the media-server secrets: the bundle identifier and ".musicSources".
    static inline const QString kSecretService = QStringLiteral("org.harmolade.Harmolade.musicSources");
    static inline const QString accountsKey = QStringLiteral("musicSources.accounts");
    // What the user reads when a server's secret could not be kept.
    static inline const QString secretNotStored = QStringLiteral("Couldn't store the server's sign-in on this computer.");

    // Loads the list. `sources` and `settings` must outlive the store.
    SourceStore(const MusicSources& sources, QSettings& settings, SourceSecrets secrets, QObject* parent = nullptr);

    const std::vector<SourceAccount>& accounts() const { return accounts_; }
    int accountCount() const { return static_cast<int>(accounts_.size()); }
    const SourceSecrets& secrets() const { return secrets_; }
    // The stored account with that id.
    std::optional<SourceAccount> account(const Uuid& id) const;

    // Stores the secret, then the account at the end of the list in place of any account with its id
    // or with its kind, address and user name. When the secret cannot be stored nothing changes.
    Result<void> add(const SourceAccount& account, const QString& secret);
    // Replaces the account of the same id in its place, and its secret when one is given; nothing
    // when the account is gone, or when the new secret cannot be stored.
    Result<void> update(const SourceAccount& account, const std::optional<QString>& secret);
    // The name trimmed; an empty one becomes the kind's label and the shown host.
    void rename(const SourceAccount& account, const QString& name);
    // Removes the account of that id and its secret.
    void remove(const SourceAccount& account);

    std::optional<QString> secret(const SourceAccount& account) const;
    // The account's client; nothing when it has no secret.
    std::unique_ptr<MusicSourceClient> client(const SourceAccount& account) const;
    // The clients of every account with a secret, in list order.
    std::vector<std::unique_ptr<MusicSourceClient>> clients() const;

signals:
    void accountsChanged();

private:
    void load();
    void save();
    std::vector<SourceAccount>::iterator find(const Uuid& id);

    const MusicSources& sources_;
    QSettings& settings_;
    SourceSecrets secrets_;
    std::vector<SourceAccount> accounts_;
    // Stored entries this version cannot read (a newer kind, say): kept and written back unchanged.
    std::vector<json::Json> unreadable_;
};

}  // namespace harmolade
