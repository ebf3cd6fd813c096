/*
 * Helpers around a network reply: what may be requested and logged, how far redirects go, how a
 * stop becomes an abort, and whether a finished body is complete. The length check rests on
 * announcedLength(), where -1 means that nothing can be compared.
 */
#include "shared/sources/SourceReplies.h"

#include <QMetaObject>

namespace harmolade::sourcing {

Q_LOGGING_CATEGORY(lcSources, "org.harmolade.Harmolade.sources")

bool isHttpUrl(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QString hostForError(const QUrl& url) { return url.host(); }  // SourceError names "the server" when empty

QString loggableAddress(const QUrl& url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

void limitRedirects(QNetworkRequest& request) {
    static const QByteArray credentialHeaders[] = {"Authorization", "X-Emby-Authorization", "X-Emby-Token",
                                                   "X-Plex-Token", "Cookie"};
    for (const QByteArray& name : credentialHeaders) {
        // One credential header is enough to restrict the request; without any, its redirect
        // policy stays as it was.
        if (request.hasRawHeader(name)) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
            return;
        }
    }
}

ReplyStopper::ReplyStopper(QNetworkReply* reply, std::stop_token stop) : reply_(reply) {
    // If the stop was already requested, the callback runs right here, inside the constructor.
    // callback_ is declared last and so destroyed first, which waits for a callback running on
    // another thread while the other members still exist.
    callback_.emplace(std::move(stop), std::function<void()>([this] {
                          // Set at once, before the queued abort, so whoever handles the finished
                          // signal already sees the cancellation.
                          requested_ = true;
                          // Queued: the stop may come from another thread, and abort() emits finished.
                          QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
                      }));
}

void logFailure(const QByteArray& what, const QNetworkReply& reply, const QString& failure) {
    qCInfo(lcSources).noquote() << what << loggableAddress(reply.request().url()) << "failed:" << failure
                                << "network error" << reply.error();
}

qint64 announcedLength(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return -1;
    // After a followed redirection Qt may keep the redirection's own headers beside the final
    // answer's, joined as "0, 13": the last value is the final answer's.
    const QByteArray raw = reply.rawHeader("Content-Length");
    if (raw.isEmpty()) return -1;
    bool ok = false;
    const qint64 length = raw.split(',').last().trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

bool arrivedWhole(const QNetworkReply& reply, qint64 received) {
    const qint64 expected = announcedLength(reply);
    // An unknown length accepts any size; an announced 1000 with 600 received is incomplete.
    return expected < 0 || expected == received;
}

std::optional<int> httpStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    return status.toInt();
}

}  // namespace harmolade::sourcing
