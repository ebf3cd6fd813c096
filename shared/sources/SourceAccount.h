#pragma once
// One connected media server: its kind, the name shown for it, its address and the user it signed in
// as. Its secret (password or token) is never part of it.

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "shared/sources/SourceKind.h"

namespace harmolade {

struct SourceAccount {
    Uuid id;  // its upper-case text names the account's secret
    SourceKind kind = SourceKind::jellyfin;
    QString name;
    QUrl baseURL;                       // scheme, host, optional port and path
    std::optional<QString> username;
    std::optional<QString> userID;      // the server's identifier of the signed-in user
    std::optional<bool> legacyAuth;     // Subsonic only: the server takes only the older password form
    std::optional<std::vector<QUrl>> alternateURLs;  // Plex: further addresses, tried after baseURL

    bool operator==(const SourceAccount&) const = default;
};

// Keys are the field names; absent optional fields are left out.
json::OrderedJson toJson(const SourceAccount& account);
// Fails on a missing "id", "kind", "name" or "baseURL", a kind outside the four, or a malformed value.
SourceAccount sourceAccountFromJson(const json::Json& object);  // throws json::JsonDecodeError
Result<SourceAccount> decodeSourceAccount(const json::Json& object);

}  // namespace harmolade

template <>
struct std::hash<harmolade::SourceAccount> {
    std::size_t operator()(const harmolade::SourceAccount& a) const noexcept;
};
