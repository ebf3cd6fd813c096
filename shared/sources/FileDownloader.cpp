/*
 * Streams an HTTP body into a temporary file and moves it into place once it is whole. download()
 * settles a stop, an unusable URL or an unwritable file before it sends anything, then ties a
 * Download to the reply's signals. received() writes each piece as it comes, and finished() turns
 * the state of the reply and the file into the one result the future delivers. The connection to
 * the finished signal owns the Download, so it lives until the reply is deleted.
 */
#include "shared/sources/FileDownloader.h"

#include <memory>
#include <system_error>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

using Path = std::filesystem::path;

// Bounds what the reply holds in memory while the disk catches up.
constexpr qint64 kReadBuffer = 1024 * 1024;

Error fileError(const QString& what, const Path& path, const QString& reason) {
    return makeError("files", QStringLiteral("Couldn't %1 %2: %3")
                                  .arg(what, QFile::decodeName(path.c_str()), reason)
                                  .toStdString());
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

class Download {
public:
    Download(Path destination, FileDownloader::Progress progress)
        : destination_(std::move(destination)), progress_(std::move(progress)),
          file_(QFile::decodeName(destination_.c_str())) {}

    SourceCompletion<Path> completion;
    // Set before the signals are connected, because outcome() uses it without a null check.
    std::unique_ptr<sourcing::ReplyStopper> stopper;

    // Opens the temporary file beside the destination, making its folder first.
    std::optional<Error> open() {
        // With an error_code a failure is returned instead of thrown, and a folder that already
        // exists is not a failure.
        std::error_code failed;
        std::filesystem::create_directories(destination_.parent_path(), failed);
        if (failed) return fileError(QStringLiteral("create the folder"), destination_.parent_path(),
                                     QString::fromStdString(failed.message()));
        if (!file_.open(QIODevice::WriteOnly)) return fileError(QStringLiteral("write"), destination_, file_.errorString());
        return std::nullopt;
    }

    void received(QNetworkReply& reply) {
        // Reads even when the bytes are then dropped: the reply's read buffer is bounded, and a
        // full one would hold up the rest of the body.
        const QByteArray bytes = reply.readAll();
        if (!succeeded(reply) || writeError_) return;  // an error page is not the file
        if (file_.write(bytes) != bytes.size()) {
            // Stored before abort(), which makes the reply finish with an error of its own;
            // outcome() then finds the disk error as the cause.
            writeError_ = fileError(QStringLiteral("write"), destination_, file_.errorString());
            reply.abort();
            return;
        }
        written_ += bytes.size();
        reportProgress(reply);
    }

    SourceResult<Path> finished(QNetworkReply& reply) {
        SourceResult<Path> result = outcome(reply);
        // A commit() that failed in outcome() has already closed the file, so it isn't committed a
        // second time.
        if (!result.ok() && file_.isOpen()) {
            // Removes the temporary file now, before the caller hears back.
            file_.cancelWriting();
            (void)file_.commit();
        }
        return result;
    }

private:
    // After every piece written, unthrottled (QNetworkReply::downloadProgress comes at most every
    // 100 ms, so a fast download would report nothing until its end). Below 1 only: the one 1.0
    // comes when the file is in place.
    void reportProgress(const QNetworkReply& reply) {
        // With 4,000,000 bytes announced, 1,000,000 written reports 0.25, while the piece that
        // reaches 4,000,000 reports nothing and leaves the 1.0 to outcome().
        const qint64 total = sourcing::announcedLength(reply);
        if (!progress_ || total <= 0 || written_ >= total) return;
        const double fraction = static_cast<double>(written_) / static_cast<double>(total);
        if (fraction <= reported_) return;
        reported_ = fraction;
        progress_(fraction);
    }

    SourceResult<Path> outcome(QNetworkReply& reply) {
        // The order of the checks decides which cause is reported. A stop comes first. The status
        // comes before reply.error(), since Qt also sets an error for a status such as 401, which
        // would otherwise read as unreachable. writeError_ comes before it too, because aborting
        // after a failed write leaves an error on the reply.
        if (stopper->requested()) return SourceResult<Path>::cancelled();
        const QUrl url = reply.request().url();
        const std::optional<int> status = sourcing::httpStatus(reply);
        if (!status) {
            if (reply.error() != QNetworkReply::NoError) return SourceError::unreachable(sourcing::hostForError(url));
            return SourceError::server(0);
        }
        if (*status == 401) return SourceError::signInFailed();
        if (*status == 403) return SourceError::downloadsNotAllowed();
        if (!isSuccess(*status)) return SourceError::server(*status);
        if (writeError_) return *writeError_;
        if (reply.error() != QNetworkReply::NoError) return SourceError::unreachable(sourcing::hostForError(url));
        received(reply);  // whatever is still buffered
        if (writeError_) return *writeError_;
        // Has to follow the last received(), as written_ is complete only then; a body cut short
        // must not reach commit().
        if (!sourcing::arrivedWhole(reply, written_)) return SourceError::unreachable(sourcing::hostForError(url));
        if (!file_.commit()) return fileError(QStringLiteral("write"), destination_, file_.errorString());
        if (progress_) progress_(1.0);
        return destination_;
    }

    static bool succeeded(const QNetworkReply& reply) {
        const std::optional<int> status = sourcing::httpStatus(reply);
        return status && isSuccess(*status);
    }

    Path destination_;
    FileDownloader::Progress progress_;
    QSaveFile file_;  // removes its temporary file unless committed
    std::optional<Error> writeError_;
    qint64 written_ = 0;
    double reported_ = 0;
};

}  // namespace

QFuture<SourceResult<Path>> FileDownloader::download(QNetworkAccessManager& network, QNetworkRequest request,
                                                     Path destination, Progress progress, std::stop_token stop) {
    auto download = std::make_shared<Download>(std::move(destination), std::move(progress));
    QFuture<SourceResult<Path>> future = download->completion.future();
    if (stop.stop_requested()) {
        download->completion.finish(SourceResult<Path>::cancelled());
        return future;
    }
    if (!sourcing::isHttpUrl(request.url())) {
        download->completion.finish(SourceError::server(0));
        return future;
    }
    // Opened before the request goes out, so a destination that can't be written costs no network
    // traffic.
    if (auto error = download->open()) {
        download->completion.finish(*error);
        return future;
    }
    sourcing::limitRedirects(request);

    QNetworkReply* reply = network.get(request);
    reply->setReadBufferSize(kReadBuffer);
    download->stopper = std::make_unique<sourcing::ReplyStopper>(reply, std::move(stop));
    // The plain pointer stays valid because the finished connection on the same reply holds the
    // shared one.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, d = download.get()] { d->received(*reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, download] {
        SourceResult<Path> result = download->finished(*reply);
        if (!result.ok() && !result.isCancelled()) sourcing::logFailure("download", *reply, result.failureText());
        // Let go after finished(), which still asks it whether a stop was requested, and before
        // the caller hears back and the reply is deleted.
        download->stopper.reset();
        download->completion.finish(std::move(result));
        reply->deleteLater();
    });
    return future;
}

}  // namespace harmolade
