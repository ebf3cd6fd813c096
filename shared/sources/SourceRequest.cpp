// The one request through which the media-server clients fetch a reply body.

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

// The order of the checks matters. A stopped reply also reports a network error, so cancellation
// is tested first; the status comes next, because Qt reports an error for answers such as 404 as
// well, and those should be named by their status.
SourceResult<QByteArray> readFinished(QNetworkReply& reply, const sourcing::ReplyStopper& stopper) {
    if (stopper.requested()) return SourceResult<QByteArray>::cancelled();
    const QUrl url = reply.request().url();
    const std::optional<int> status = sourcing::httpStatus(reply);
    if (!status) {
        if (reply.error() != QNetworkReply::NoError) return SourceError::unreachable(sourcing::hostForError(url));
        return SourceError::server(0);
    }
    if (*status == 401 || *status == 403) return SourceError::signInFailed();
    if (*status < 200 || *status > 299) return SourceError::server(*status);
    // A success whose body broke off (cut, or idle past the time-out) never arrived whole.
    QByteArray body = reply.readAll();
    if (reply.error() != QNetworkReply::NoError || !sourcing::arrivedWhole(reply, body.size()))
        return SourceError::unreachable(sourcing::hostForError(url));
    return body;
}

}  // namespace

// Starts the request and returns at once; the finished handler delivers the result. Early exits go
// through the same completion, so the caller always gets a future that ends.
QFuture<SourceResult<QByteArray>> MusicSources::data(const SourceRequest& source, std::chrono::milliseconds timeout,
                                                     std::stop_token stop) const {
    struct Pending {
        SourceCompletion<QByteArray> completion;
        std::unique_ptr<sourcing::ReplyStopper> stopper;
    };
    auto pending = std::make_shared<Pending>();
    QFuture<SourceResult<QByteArray>> future = pending->completion.future();

    QNetworkRequest request = source.request;
    // Checked before anything is sent, so a caller that has already stopped causes no network
    // traffic.
    if (stop.stop_requested()) {
        pending->completion.finish(SourceResult<QByteArray>::cancelled());
        return future;
    }
    if (!sourcing::isHttpUrl(request.url())) {
        pending->completion.finish(SourceError::server(0));
        return future;
    }
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    sourcing::limitRedirects(request);

    QNetworkReply* reply = nullptr;
    if (source.method == "GET")
        reply = network_.get(request);
    else if (source.method == "POST")
        reply = network_.post(request, source.body);
    else
        reply = network_.sendCustomRequest(request, source.method, source.body);
    // A stop arriving from here on only queues its abort, so finished cannot be emitted before the
    // handler below is connected.
    pending->stopper = std::make_unique<sourcing::ReplyStopper>(reply, std::move(stop));

    // The handler's copy of pending keeps the completion alive after this function returns. If the
    // reply is destroyed without finishing, that copy goes with it and the completion ends as
    // cancelled.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, pending, method = source.method] {
        SourceResult<QByteArray> result = readFinished(*reply, *pending->stopper);
        // A cancellation holds no SourceError and is therefore not logged.
        if (const SourceError* error = result.sourceError()) sourcing::logFailure(method, *reply, error->text());
        // Dropped before the reply is scheduled for deletion, so that no later stop can call abort
        // on a deleted object.
        pending->stopper.reset();
        pending->completion.finish(std::move(result));
        reply->deleteLater();
    });
    return future;
}

}  // namespace harmolade
