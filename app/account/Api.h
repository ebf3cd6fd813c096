#pragma once
// The one routine through which every call to the maker's server goes, in two forms: request() with
// query items and an optional body of text pairs, send() with a record's JSON. Both read the server's
// address from the configuration on every call, add the session token when one is handed over, send
// once (never retried) and give the raw bytes of a successful answer, which the caller decodes.
//
// Api keeps no state beyond the network manager and configuration it was given; any number of calls
// may run at once, started from any thread. Requests are made on the network manager's thread, and a
// call's future finishes there. Cancelling that future, or stopping `stop`, aborts the request, which
// then ends as `unreachable`.

#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <QUrl>

#include "app/account/ApiResult.h"
#include "core/Date.h"
#include "core/JsonCoding.h"

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;

// How long a call may go without any data moving before it fails as unreachable.
struct ApiTimeouts {
    std::chrono::milliseconds request{std::chrono::seconds(15)};
    std::chrono::milliseconds send{std::chrono::seconds(30)};
};

struct ApiQueryItem {
    QString name;
    QString value;
};
// Written in this order.
using ApiQuery = std::vector<ApiQueryItem>;
// Sent as one JSON object of text values.
using ApiBody = std::map<std::string, std::string>;

class Api {
public:
    // Both must outlive every call.
    Api(QNetworkAccessManager& network, const AppConfig& config, ApiTimeouts timeouts = {});

    // The configured address with blanks (tab and space separators, not line breaks) trimmed; nothing
    // when it is empty or does not parse as an address.
    std::optional<QUrl> baseUrl() const;
    static std::optional<QUrl> baseUrl(const QString& configured);

    // `path` begins with "/v1/" and is appended to the base address's own path. A 401 is
    // `unauthorized`, except on a path containing "/auth/", where it is the server's refusal ("that code
    // isn't right" when it says nothing).
    QFuture<ApiResult<QByteArray>> request(const QByteArray& method, const QString& path, const ApiQuery& query = {},
                                           const std::optional<ApiBody>& body = std::nullopt,
                                           const std::optional<QString>& token = std::nullopt,
                                           std::stop_token stop = {}) const;

    // The record's JSON (written by the `toJson(body)` next to its type) as the body. A 401 is always
    // `unauthorized`.
    template <class Body>
    QFuture<ApiResult<QByteArray>> send(const QByteArray& method, const QString& path, const Body& body,
                                        const std::optional<QString>& token = std::nullopt,
                                        std::stop_token stop = {}) const {
        return sendJson(method, path, json::encodeJson(toJson(body)), token, std::move(stop));
    }

    // send() with a body already written; a failed write fails the call with that error, unsent.
    QFuture<ApiResult<QByteArray>> sendJson(const QByteArray& method, const QString& path,
                                            const Result<std::string>& body,
                                            const std::optional<QString>& token = std::nullopt,
                                            std::stop_token stop = {}) const;

    // The text under "error" in a JSON object; nothing for anything else.
    static std::optional<QString> serverMessage(QByteArrayView body);

    // The address of a call: `path` after the base's own path (exactly one "/" between), the query
    // items percent-encoded in order. An empty query adds no "?". In the path a "%" with two hex digits
    // is an escape already made (see pathSegment) and stays as it is.
    static QUrl address(const QUrl& base, const QString& path, const ApiQuery& query);

    // Text from outside (a video id) as one segment of a path: everything but letters, digits and
    // "-._~" percent-encoded, "/", "?" and "%" included, so it cannot reach another endpoint.
    static QString pathSegment(const QString& text);

    const ApiTimeouts& timeouts() const { return timeouts_; }

private:
    struct Outgoing;
    QFuture<ApiResult<QByteArray>> dispatch(Outgoing outgoing, std::stop_token stop) const;

    QNetworkAccessManager& network_;
    const AppConfig& config_;
    ApiTimeouts timeouts_;
};

// A date as request bodies carry it: ISO 8601 in UTC with whole seconds, "2024-05-01T12:30:00Z".
std::string apiDateText(Date date);

// "The server's answer couldn't be read."; logs which answer it was. Neither the answer nor the
// decoder's words (which can quote it, token and all) are logged.
Error unreadableAnswer(const char* what);

// A successful answer decoded by `decode(const json::Json&)`, which throws json::JsonDecodeError when
// the answer lacks what it must hold; such an answer, or one that is not JSON, fails with
// unreadableAnswer(). A failed call is passed on as it is.
template <class T, class Decode>
ApiResult<T> decodeAnswer(const ApiResult<QByteArray>& reply, const char* what, Decode decode) {
    if (!reply.ok()) return reply.template passedOn<T>();
    const QByteArray& body = reply.value();
    try {
        return decode(json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size()))));
    } catch (const json::JsonDecodeError&) {
        return unreadableAnswer(what);
    }
}

}  // namespace harmolade
