/*
 * Saves, reads and removes an account's secret in a SecretStore, using the account's id as the
 * item name. Renaming an account or changing its address therefore keeps its secret.
 */
#include "shared/sources/SourceSecrets.h"

#include "shared/secrets/Keychain.h"

namespace harmolade {

// The store is looked up from service_, not from the moved-from parameter, which relies on
// service_ being declared before store_.
SourceSecrets::SourceSecrets(QString service) : service_(std::move(service)), store_(secretStore(service_)) {}

SourceSecrets::SourceSecrets(QString service, std::shared_ptr<SecretStore> store)
    : service_(std::move(service)), store_(std::move(store)) {}

QString SourceSecrets::key(const SourceAccount& account) { return QString::fromStdString(account.id.toString()); }

Result<void> SourceSecrets::save(const QString& secret, const SourceAccount& account) const {
    return store_->write(key(account), secret.toUtf8());
}

std::optional<QString> SourceSecrets::read(const SourceAccount& account) const {
    const std::optional<QByteArray> bytes = store_->read(key(account));
    if (!bytes) return std::nullopt;
    return Keychain::textOf(*bytes);
}

Result<void> SourceSecrets::remove(const SourceAccount& account) const { return store_->remove(key(account)); }

}  // namespace harmolade
