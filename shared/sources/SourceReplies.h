#pragma once
// Plumbing shared by the request and the file download of the media-server sources: how a request is
// prepared, how a caller's stop reaches its reply, and how a finished reply is read.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace harmolade::sourcing {

Q_DECLARE_LOGGING_CATEGORY(lcSources)

// Only http and https answers are read; any other scheme would read a local file or resource.
bool isHttpUrl(const QUrl& url);

// The host a failure names: the address's host, or "the server".
QString hostForError(const QUrl& url);

// An address as it may be logged: no query or user info, which can hold tokens and passwords.
QString loggableAddress(const QUrl& url);

// A request that carries credentials in its headers follows redirects only within the same origin,
// so the credentials never travel to another server.
void limitRedirects(QNetworkRequest& request);

// Aborts a reply once `stop` is requested, from whatever thread requests it. Destroy it (on the
// reply's thread) before the reply is deleted.
class ReplyStopper {
public:
    ReplyStopper(QNetworkReply* reply, std::stop_token stop);
    ReplyStopper(const ReplyStopper&) = delete;
    ReplyStopper& operator=(const ReplyStopper&) = delete;

    // The caller stopped the reply: its abort is a cancellation, not a time-out.
    bool requested() const { return requested_.load(); }

private:
    QNetworkReply* reply_;
    std::atomic<bool> requested_{false};
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

// Logs a failed request by what it was ("GET", "download") and its address without query; never the
// reply's errorString(), which quotes the whole address.
void logFailure(const QByteArray& what, const QNetworkReply& reply, const QString& failure);

// The announced length of the body; -1 when there is none, or when the body is compressed and the
// length does not count the bytes that arrive.
qint64 announcedLength(const QNetworkReply& reply);

// Whether `received` bytes are the whole announced body. Qt can end a reply whose connection closed
// part-way as a success (it sends the request again and joins the pieces), so a success is checked.
bool arrivedWhole(const QNetworkReply& reply, qint64 received);

// The HTTP status of a finished reply; nothing when no HTTP answer arrived.
std::optional<int> httpStatus(const QNetworkReply& reply);

}  // namespace harmolade::sourcing
