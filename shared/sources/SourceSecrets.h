#pragma once
// The secrets of the connected media servers (the access token of a Jellyfin, Emby or Plex account,
// the password of a Subsonic one): one item per account in the secret store of one service, named by
// the account's id in upper case. Never written anywhere else.

#include <memory>
#include <optional>

#include <QString>

#include "core/Result.h"
#include "shared/secrets/SecretStore.h"
#include "shared/sources/SourceAccount.h"

namespace harmolade {

class SourceSecrets {
public:
    // The process's store of that service (secretStore()).
    explicit SourceSecrets(QString service);
    SourceSecrets(QString service, std::shared_ptr<SecretStore> store);

    const QString& service() const { return service_; }

    // The name of the account's item: its id, upper case.
    static QString key(const SourceAccount& account);

    // Replaces the account's secret, or adds it; a failure leaves the earlier secret in place.
    Result<void> save(const QString& secret, const SourceAccount& account) const;
    // Nothing when there is none, the store cannot be reached, or the bytes are not text.
    std::optional<QString> read(const SourceAccount& account) const;
    // Removing a missing secret succeeds.
    Result<void> remove(const SourceAccount& account) const;

private:
    QString service_;
    std::shared_ptr<SecretStore> store_;
};

}  // namespace harmolade
