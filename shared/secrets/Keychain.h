#pragma once
// The application's named secrets (text) on top of the process-wide secret store.
// Plain functions without state; any thread.

#include <optional>

#include <QString>

#include "core/Result.h"

namespace harmolade::Keychain {

// The items the application uses.
inline constexpr char sessionToken[] = "session.token";
inline constexpr char syncSecretKey[] = "sync.secretKey";
inline constexpr char listeningLibrary[] = "listening.library";

// The stored text, or nothing: no such item, the store cannot be reached, or the bytes are not UTF-8.
std::optional<QString> read(const QString& key);

// The stored text, nothing when there is no such item (or its bytes are not UTF-8), or an error when
// the store cannot be reached: for callers that replace a missing item.
Result<std::optional<QString>> lookup(const QString& key);

// A secret's bytes as text, exactly as written; nothing when they are not UTF-8.
std::optional<QString> textOf(const QByteArray& bytes);

// Stores the text as UTF-8, replacing the item's value or adding the item. A failure is reported,
// so a token or key that was not kept never passes as saved. `thisDeviceOnly` is accepted for the
// callers' sake: the Secret Service never copies items off this computer, so every item is device-only.
Result<void> write(const QString& text, const QString& key, bool thisDeviceOnly);

// Deletes the item (sign-out, a refused token). Deleting a missing item succeeds.
Result<void> remove(const QString& key);

}  // namespace harmolade::Keychain
