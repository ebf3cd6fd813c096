/*
 * Keeps text secrets in the default secret store as UTF-8 bytes and turns them back through a
 * strict decode; the store is asked for on each read, lookup, write and remove, so a replaced
 * store takes effect at once.
 */
#include "shared/secrets/Keychain.h"

#include <QStringDecoder>

#include "shared/secrets/SecretStore.h"

namespace harmolade::Keychain {

std::optional<QString> textOf(const QByteArray& bytes) {
    // Keep a leading byte-order mark as written: the text must come back exactly.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QString> read(const QString& key) {
    const std::optional<QByteArray> bytes = defaultSecretStore()->read(key);
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
}

Result<std::optional<QString>> lookup(const QString& key) {
    Result<std::optional<QByteArray>> bytes = defaultSecretStore()->lookup(key);
    if (!bytes) return bytes.error();
    // The outer result is good here; an empty inner value means the store answered and has no such
    // item.
    if (!*bytes) return std::optional<QString>();
    return textOf(**bytes);
}

Result<void> write(const QString& text, const QString& key, bool /*thisDeviceOnly*/) {
    return defaultSecretStore()->write(key, text.toUtf8());
}

Result<void> remove(const QString& key) { return defaultSecretStore()->remove(key); }

}  // namespace harmolade::Keychain
