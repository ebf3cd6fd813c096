#pragma once
// Fetches one file over HTTP into place: the body streams into a temporary file beside the
// destination and replaces the destination only once it arrived whole, so a failed or cancelled
// download leaves whatever lay there untouched.

#include <filesystem>
#include <functional>
#include <stop_token>

#include <QFuture>
#include <QNetworkRequest>

#include "shared/sources/SourceResult.h"

class QNetworkAccessManager;

namespace harmolade {

class FileDownloader {
public:
    // The fraction received, from 0 to 1; called on the manager's thread. Rises while the body
    // arrives (only when the server sent its length) and ends with exactly one 1.0 on success.
    using Progress = std::function<void(double)>;

    // GETs `request` as the caller built it (headers and time-out included) on `network`, from its
    // thread. The result is `destination`; failures: 401 → signInFailed, 403 → downloadsNotAllowed,
    // another status outside 2xx → server(status), no HTTP answer → server(0), a transport failure →
    // unreachable(host), a file that cannot be written → that file-system error; stopping `stop` →
    // cancelled. The destination's folder is created when missing.
    static QFuture<SourceResult<std::filesystem::path>> download(QNetworkAccessManager& network,
                                                                 QNetworkRequest request,
                                                                 std::filesystem::path destination,
                                                                 Progress progress, std::stop_token stop = {});
};

}  // namespace harmolade
