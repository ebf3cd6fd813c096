/*
 * Turns a SourceAccount into a JSON object, reads it back, and hashes it for use as a key in
 * unordered containers. Reading checks values in field order, and the first bad one throws;
 * decodeSourceAccount wraps that path and gives the failure as a Result instead. Writer and reader
 * have to agree on keys and on the meaning of an absent field, so a new field needs a change in
 * both, and in the hash if it is to count there.
 */
#include "shared/sources/SourceAccount.h"

#include "core/Hash.h"

namespace harmolade {

namespace {

std::string text(const QString& value) { return value.toStdString(); }
std::string text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// An absolute address with a scheme; anything else is malformed.
QUrl urlFrom(const json::Json& value, std::string_view key) {
    // A bare "example.com/music" is a valid URL to Qt but has no scheme, so the isRelative() check
    // is what turns it away.
    const QUrl url(QString::fromStdString(json::toText(value, key)), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) throw json::JsonDecodeError("\"" + std::string(key) + "\": not an address");
    return url;
}

std::optional<QString> optionalText(const json::Json& object, std::string_view key) {
    return json::optionalValue<QString>(object, key, [](const json::Json& value, std::string_view k) {
        return QString::fromStdString(json::toText(value, k));
    });
}

}  // namespace

json::OrderedJson toJson(const SourceAccount& account) {
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = account.id.toString();
    object["kind"] = std::string(rawValue(account.kind));
    object["name"] = text(account.name);
    object["baseURL"] = text(account.baseURL);
    if (account.username) object["username"] = text(*account.username);
    if (account.userID) object["userID"] = text(*account.userID);
    if (account.legacyAuth) object["legacyAuth"] = *account.legacyAuth;
    if (account.alternateURLs) {
        json::OrderedJson urls = json::OrderedJson::array();
        for (const QUrl& url : *account.alternateURLs) urls.push_back(text(url));
        object["alternateURLs"] = std::move(urls);
    }
    return object;
}

SourceAccount sourceAccountFromJson(const json::Json& object) {
    json::requireObject(object, "sourceAccount");
    SourceAccount account;
    account.id = json::toUuid(json::required(object, "id"), "id");
    const auto kind = sourceKindFromRawValue(json::toText(json::required(object, "kind"), "kind"));
    if (!kind) throw json::JsonDecodeError("\"kind\": not a kind of media server");
    account.kind = *kind;
    account.name = QString::fromStdString(json::toText(json::required(object, "name"), "name"));
    account.baseURL = urlFrom(json::required(object, "baseURL"), "baseURL");
    account.username = optionalText(object, "username");
    account.userID = optionalText(object, "userID");
    account.legacyAuth = json::optionalValue<bool>(object, "legacyAuth", json::toBool);
    // An empty array gives an empty list, not an absent one. The two compare unequal, and toJson
    // keeps them apart by writing [] for the first and nothing for the second.
    if (const json::Json* urls = json::optional(object, "alternateURLs")) {
        if (!urls->is_array()) throw json::JsonDecodeError("\"alternateURLs\": expected an array");
        std::vector<QUrl> list;
        for (const json::Json& url : *urls) list.push_back(urlFrom(url, "alternateURLs"));
        account.alternateURLs = std::move(list);
    }
    return account;
}

Result<SourceAccount> decodeSourceAccount(const json::Json& object) {
    // Only decoding errors become a Result; an exception of another type still passes to the
    // caller.
    try {
        return sourceAccountFromJson(object);
    } catch (const json::JsonDecodeError& e) {
        return makeError("SourceAccount", e.what());
    }
}

}  // namespace harmolade

std::size_t std::hash<harmolade::SourceAccount>::operator()(const harmolade::SourceAccount& a) const noexcept {
    std::size_t urls = 0;
    if (a.alternateURLs) {
        // Starting from the size plus one keeps an absent list (0) apart from an empty one (1);
        // with two addresses the seed is 3 before they are mixed in.
        urls = a.alternateURLs->size() + 1;
        for (const QUrl& url : *a.alternateURLs) harmolade::hashing::combine(urls, qHash(url));
    }
    return harmolade::hashing::all(a.id, static_cast<int>(a.kind), a.name,
                                   static_cast<std::size_t>(qHash(a.baseURL)), a.username,
                                   a.userID, a.legacyAuth, urls);
}
