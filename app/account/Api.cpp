/*
 * Builds HTTP requests, runs them on the network manager's thread and turns each reply into bytes
 * or a failure. request() and sendJson() fill an Outgoing and hand it to dispatch(), which returns
 * a future without waiting for the network. When the reply finishes, readFinished() sorts it by
 * status and a shared Completion delivers the result. A call that fails before dispatch() gets a
 * future that is already finished, so callers handle both cases in one way.
 */
#include "app/account/Api.h"

#include <cmath>
#include <memory>

#include <QDateTime>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>

#include "app/shell/AppConfig.h"
#include "shared/BlankTrimming.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcApi, "org.harmolade.Harmolade.api")

using Reply = ApiResult<QByteArray>;

// Percent-encoding as URL query items are written, except that "+" is written "%2B": most servers
// read a bare "+" in a query as a space.
constexpr char kPathKept[] = "!$&'()*+,;=:@/";
// "&" and "=" are left out as well, so a name or value cannot break the query apart: the value
// "a&b=c" is written "a%26b%3Dc".
constexpr char kQueryKept[] = "!$'()*,;:@/?";

// The end of one call: finished once, by the reply's handler; when dropped before that (its reply or
// network manager went away first) the call ends as unreachable, so a waiting caller always hears back.
class Completion {
public:
    Completion() { promise_.start(); }
    ~Completion() { finish(ApiFailure::unreachable()); }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    QFuture<Reply> future() { return promise_.future(); }

    void finish(Reply reply) {
        // The first result wins. The destructor calls finish() again with unreachable, and this
        // test drops that call once the real result is in.
        if (finished_) return;
        finished_ = true;
        promise_.addResult(std::move(reply));
        promise_.finish();
    }

private:
    QPromise<Reply> promise_;
    bool finished_ = false;
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The path percent-encoded, its escapes kept.
QByteArray encodedPath(const QString& path) {
    const QByteArray text = path.toUtf8();
    QByteArray encoded;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. A "%4" at the end of the path fails the test, so
        // its "%" is encoded and the result is "%254".
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            encoded += text.mid(i, 3);
            i += 2;
        } else {
            // Works on single UTF-8 bytes, so a character of several bytes becomes several
            // escapes: "é" turns into "%C3%A9".
            encoded += text.mid(i, 1).toPercentEncoding(kPathKept);
        }
    }
    return encoded;
}

// A future that already holds its result, for calls that end before anything is sent. It stays
// valid after the local Completion is gone, because a QFuture shares the promise's state.
QFuture<Reply> ready(Reply reply) {
    Completion completion;
    QFuture<Reply> future = completion.future();
    completion.finish(std::move(reply));
    return future;
}

}  // namespace

// All that one call needs, held by value, so that it can move to the network manager's thread
// after the caller's arguments have gone.
struct Api::Outgoing {
    QByteArray method;
    QUrl url;
    QString path;  // for the log
    std::optional<QByteArray> body;  // JSON
    bool jsonContentType = false;
    std::optional<QString> token;
    std::chrono::milliseconds timeout{0};
    bool refusalOnAuthPaths = false;  // request(): a 401 on "/auth/" is the server's refusal
};

Api::Api(QNetworkAccessManager& network, const AppConfig& config, ApiTimeouts timeouts)
    : network_(network), config_(config), timeouts_(timeouts) {}

std::optional<QUrl> Api::baseUrl() const { return baseUrl(config_.apiBase); }

std::optional<QUrl> Api::baseUrl(const QString& configured) {
    const QString text = trimmedBlanks(configured);
    if (text.isEmpty()) return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// The slashes at the join are stripped from both sides and one is put back: base path "/api/" with
// "/v1/songs" gives "/api/v1/songs". A query or fragment in the base address is not carried over.
QUrl Api::address(const QUrl& base, const QString& path, const ApiQuery& query) {
    QUrl url = base;
    // Taken fully encoded, because the joined text is set again as encoded text; decoding here
    // would lose the escapes in the base path.
    QString joined = base.path(QUrl::FullyEncoded);
    while (joined.endsWith(u'/')) joined.chop(1);
    QString added = QString::fromLatin1(encodedPath(path));
    while (added.startsWith(u'/')) added.remove(0, 1);
    url.setPath(joined + u'/' + added, QUrl::StrictMode);
    if (!query.empty()) {
        QByteArray encoded;
        for (const ApiQueryItem& item : query) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += item.name.toUtf8().toPercentEncoding(kQueryKept) + '=' +
                       item.value.toUtf8().toPercentEncoding(kQueryKept);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    url.setFragment(QString());
    return url;
}

// The escapes made here pass through address() unchanged, since encodedPath() keeps them: "a/b"
// becomes "a%2Fb" and is not encoded a second time to "a%252Fb".
QString Api::pathSegment(const QString& text) { return QString::fromLatin1(text.toUtf8().toPercentEncoding()); }

std::optional<QString> Api::serverMessage(QByteArrayView body) {
    try {
        const json::Json reply = json::parse(std::string_view(body.data(), static_cast<size_t>(body.size())));
        if (!reply.is_object()) return std::nullopt;
        const auto error = reply.find("error");
        if (error == reply.end() || !error->is_string()) return std::nullopt;
        return QString::fromStdString(error->get<std::string>());
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

QFuture<Reply> Api::request(const QByteArray& method, const QString& path, const ApiQuery& query,
                            const std::optional<ApiBody>& body, const std::optional<QString>& token,
                            std::stop_token stop) const {
    const std::optional<QUrl> base = baseUrl();
    if (!base) return ready(ApiFailure::notConfigured());
    // The last value lets a 401 on an "/auth/" path count as a refusal; sendJson() passes false
    // there.
    Outgoing outgoing{method, address(*base, path, query), path, std::nullopt, false, token, timeouts_.request, true};
    if (body) {
        json::OrderedJson object = json::OrderedJson::object();
        for (const auto& [key, value] : *body) object[key] = value;
        auto encoded = json::encodeJson(object);
        // Text that cannot be written as JSON ends the call here with the encoder's error, and
        // nothing is sent.
        if (!encoded) return ready(encoded.error());
        outgoing.body = QByteArray::fromStdString(*encoded);
        outgoing.jsonContentType = true;
    }
    return dispatch(std::move(outgoing), std::move(stop));
}

QFuture<Reply> Api::sendJson(const QByteArray& method, const QString& path, const Result<std::string>& body,
                             const std::optional<QString>& token, std::stop_token stop) const {
    const std::optional<QUrl> base = baseUrl();
    // The address is checked before the body, so a build without a server reports notConfigured
    // even when the record could not be written either.
    if (!base) return ready(ApiFailure::notConfigured());
    if (!body) return ready(body.error());
    Outgoing outgoing{method, address(*base, path, {}), path, QByteArray::fromStdString(*body), true, token,
                      timeouts_.send, false};
    return dispatch(std::move(outgoing), std::move(stop));
}

namespace {

// Sorts a finished reply into its result. The order matters: a stopped call is unreachable
// whatever had arrived, a reply without an HTTP status never got an answer, and 401 is handled
// before the general refusal at the end.
Reply readFinished(QNetworkReply& reply, bool stopped, bool refusalOnAuthPaths, const QString& path) {
    if (stopped) return ApiFailure::unreachable();
    const std::optional<int> status = sourcing::httpStatus(reply);
    if (!status) return ApiFailure::unreachable();
    const QByteArray body = reply.readAll();
    if (*status == 401) {
        // A 401 for "/v1/auth/code" made through request() becomes a server failure with the
        // server's words; the same path through sendJson() gives unauthorized.
        if (refusalOnAuthPaths && path.contains(QLatin1String("/auth/")))
            return ApiFailure::server(Api::serverMessage(body).value_or(ApiFailure::codeRefused));
        return ApiFailure::unauthorized();
    }
    if (*status >= 200 && *status <= 299) {
        // A success whose body broke off (cut, or idle past the time-out) never arrived whole.
        if (reply.error() != QNetworkReply::NoError || !sourcing::arrivedWhole(reply, body.size()))
            return ApiFailure::unreachable();
        return body;
    }
    // Any other status lands here, 404 and 500 alike, with the words from the body when it has
    // any.
    return ApiFailure::server(Api::serverMessage(body).value_or(ApiFailure::somethingWentWrong));
}

const char* kindName(ApiFailure::Kind kind) {
    switch (kind) {
    case ApiFailure::Kind::server: return "refused";
    case ApiFailure::Kind::notConfigured: return "not configured";
    case ApiFailure::Kind::unauthorized: return "unauthorized";
    case ApiFailure::Kind::unreachable: return "unreachable";
    }
    return "";
}

}  // namespace

QFuture<Reply> Api::dispatch(Outgoing outgoing, std::stop_token stop) const {
    struct Pending {
        Completion completion;
        std::unique_ptr<sourcing::ReplyStopper> stopper;
        bool cancelled = false;
    };
    // Shared by the closures below. If they are destroyed before the reply finishes, the last
    // reference goes with them and Completion's destructor ends the call.
    auto pending = std::make_shared<Pending>();
    QFuture<Reply> future = pending->completion.future();
    QNetworkAccessManager* network = &network_;

    auto start = [network, pending, outgoing = std::move(outgoing), stop = std::move(stop), future]() mutable {
        // The call may have waited in the manager's event queue, so a stop or cancellation in the
        // meantime is caught here, before anything is sent.
        if (stop.stop_requested() || future.isCanceled()) {
            pending->completion.finish(ApiFailure::unreachable());
            return;
        }
        QNetworkRequest request(outgoing.url);
        request.setTransferTimeout(static_cast<int>(outgoing.timeout.count()));
        if (outgoing.jsonContentType) request.setRawHeader("Content-Type", "application/json");
        if (outgoing.token) {
            request.setRawHeader("Authorization", "Bearer " + outgoing.token->toUtf8());
            // The token never follows a redirection to another server.
            sourcing::limitRedirects(request);
        }
        QNetworkReply* reply = outgoing.body ? network->sendCustomRequest(request, outgoing.method, *outgoing.body)
                                             : network->sendCustomRequest(request, outgoing.method);
        pending->stopper = std::make_unique<sourcing::ReplyStopper>(reply, std::move(stop));

        // The caller gave up on the future: the request stops too.
        auto* watcher = new QFutureWatcher<Reply>(reply);
        // The flag is set before abort(), because abort() makes the reply emit finished() and the
        // handler below reads the flag to tell a cancelled call from a network error.
        QObject::connect(watcher, &QFutureWatcherBase::canceled, reply, [reply, pending] {
            pending->cancelled = true;
            reply->abort();
        });
        // Set after the signal is connected, so that a cancellation arriving since the check at
        // the top is still reported. The watcher is a child of the reply and is deleted with it.
        watcher->setFuture(future);

        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [reply, pending, method = outgoing.method, path = outgoing.path,
                          refusal = outgoing.refusalOnAuthPaths] {
                             const bool stopped = pending->cancelled || pending->stopper->requested();
                             Reply result = readFinished(*reply, stopped, refusal, path);
                             if (const ApiFailure* failure = result.failure())
                                 qCInfo(lcApi).noquote() << method << path << "failed:" << kindName(failure->kind)
                                                         << "network error" << reply->error();
                             // The stopper was built on this reply, so it is released before the
                             // reply is given up for deletion.
                             pending->stopper.reset();
                             pending->completion.finish(std::move(result));
                             // Deleted later, not at once, because this code runs inside a signal
                             // of the reply itself.
                             reply->deleteLater();
                         });
    };
    // QNetworkAccessManager may only be used from its own thread. A caller on that thread sends at
    // once; from another thread the start is queued, and the manager's thread must be running an
    // event loop to pick it up.
    if (QThread::currentThread() == network_.thread())
        start();
    else
        QMetaObject::invokeMethod(&network_, std::move(start), Qt::QueuedConnection);
    return future;
}

std::string apiDateText(Date date) {
    // Rounds down, also before 1970: -0.5 becomes -1, written "1969-12-31T23:59:59Z", where a
    // plain cast would give 0.
    const auto seconds = static_cast<qint64>(std::floor(date.unixTime()));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

Error unreadableAnswer(const char* what) {
    qCInfo(lcApi) << "the server's answer to" << what << "couldn't be read";
    return makeError("Api", "The server's answer couldn't be read.");
}

}  // namespace harmolade
