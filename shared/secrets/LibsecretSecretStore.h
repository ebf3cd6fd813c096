#pragma once
// Secrets in the desktop's Secret Service (gnome-keyring, KWallet…) through libsecret.
// Items are generic secrets identified by the attributes service (the store's) and account = key.
// There is deliberately no plain-file fallback: without a Secret Service, reads find nothing and
// writes fail.

#include "shared/secrets/SecretStore.h"

namespace harmolade {

class LibsecretSecretStore final : public SecretStore {
public:
    explicit LibsecretSecretStore(QString service = QString::fromLatin1(kSecretService));

    const QString& service() const { return service_; }

    std::optional<QByteArray> read(const QString& key) override;
    Result<std::optional<QByteArray>> lookup(const QString& key) override;
    Result<void> write(const QString& key, const QByteArray& secret) override;
    Result<void> remove(const QString& key) override;

private:
    QString service_;
};

}  // namespace harmolade
