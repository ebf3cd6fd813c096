/*
 * Recognises links to the video service, builds its addresses and fetches a video's title and
 * author. videoID reduces pasted text to an id that isVideoID accepts; lookup puts an id into the
 * oEmbed address, which nests the address from watchURL, and passes the HTTP answer to
 * readOEmbedAnswer. The outcome arrives through a future, with transport, JSON and availability
 * failures kept apart by error domain. No state is kept between calls.
 */
#include "shared/YouTubeLink.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringList>
#include <QUrlQuery>

#include "core/JsonCoding.h"
#include "shared/BlankTrimming.h"

namespace harmolade::YouTubeLink {

namespace {

// Expects host in lower case. The added dot keeps the match to whole labels: with "youtube.com",
// "m.youtube.com" passes and "notyoutube.com" does not. An empty name must match nothing, since
// its suffix would be a bare dot.
bool isAccepted(const QString& host, const QString& name) {
    if (name.isEmpty()) return false;
    const QString lowered = name.toLower();
    return host == lowered || host.endsWith(u'.' + lowered);
}

std::optional<QString> checked(const QString& candidate) {
    if (!isVideoID(candidate)) return std::nullopt;
    return candidate;
}

}  // namespace

bool isVideoID(const QString& candidate) {
    const QList<uint> codePoints = candidate.toUcs4();
    if (codePoints.size() != 11) return false;
    for (const uint c : codePoints)
        if (!(QChar::isLetter(c) || QChar::isDigit(c) || c == u'-' || c == u'_')) return false;
    return true;
}

std::optional<QString> videoID(const QString& text, const Service& service) {
    QString link = text.trimmed();
    if (link.contains(u' ')) return std::nullopt;
    // Without a scheme QUrl would read "youtu.be/..." as a path and find no host, so one is added
    // first.
    if (!link.toLower().startsWith(u"http")) link.prepend(QStringLiteral("https://"));

    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString host = url.host().toLower();
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);

    if (isAccepted(host, service.shortLinkHost)) {
        if (segments.isEmpty()) return std::nullopt;
        return checked(segments.first());
    }
    if (isAccepted(host, service.webHost) || isAccepted(host, service.embedHost)) {
        if (segments.isEmpty()) return std::nullopt;
        const QString& first = segments.first();
        if (first == u"watch") {
            // Only the first "v" counts.
            for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                if (key == u"v") return value.isEmpty() ? std::nullopt : checked(value);
            return std::nullopt;
        }
        if (first == u"shorts" || first == u"live" || first == u"embed" || first == u"v") {
            if (segments.size() < 2) return std::nullopt;
            return checked(segments.at(1));
        }
    }
    return std::nullopt;
}

QUrl watchURL(const QString& videoID, const Service& service) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.") + service.webHost);
    url.setPath(QStringLiteral("/watch"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), videoID);
    url.setQuery(query);
    return url;
}

QUrl oEmbedURL(const QString& videoID, const Service& service) {
    QUrl url = service.oEmbedEndpoint;
    QUrlQuery query;
    // Encoded by hand: QUrlQuery leaves "&", "=" and "?" of a nested address as they are.
    query.addQueryItem(QStringLiteral("url"),
                       QString::fromLatin1(QUrl::toPercentEncoding(watchURL(videoID, service).toString(QUrl::FullyEncoded))));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // setQuery replaces whatever query the endpoint already carried.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

Error makeError(LookupError error) {
    switch (error) {
    case LookupError::unavailable:
        break;
    }
    return harmolade::makeError(kErrorDomain, kUnavailableText, 1);
}

bool isLookupError(const Error& error, LookupError which) {
    // The code is the enumerator plus one, so unavailable (0) gives the 1 that makeError stores.
    // The domain must match too, because network errors carry Qt's own codes, where 1 also occurs.
    return error.domain == kErrorDomain && error.code == static_cast<int>(which) + 1;
}

Result<VideoInfo> readOEmbedAnswer(int status, const QByteArray& body) {
    // The status is tested first, so the body of any other answer is never parsed.
    if (status != 200) return makeError(LookupError::unavailable);
    json::Json tree;
    try {
        tree = json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    } catch (const json::JsonDecodeError& error) {
        return harmolade::makeError("json", error.what());
    }
    if (!tree.is_object()) return makeError(LookupError::unavailable);
    const auto title = tree.find("title");
    if (title == tree.end() || !title->is_string()) return makeError(LookupError::unavailable);
    VideoInfo info{QString::fromStdString(title->get<std::string>()), std::nullopt};
    const auto author = tree.find("author_name");
    if (author != tree.end() && author->is_string()) info.author = QString::fromStdString(author->get<std::string>());
    return info;
}

QFuture<Result<VideoInfo>> lookup(const QString& videoID, QNetworkAccessManager& network, const Service& service,
                                  std::chrono::milliseconds timeout) {
    // The handler's copy keeps the promise alive after lookup returns; if the reply is destroyed
    // before finishing, the last copy goes with it and QPromise cancels the future.
    auto promise = std::make_shared<QPromise<Result<VideoInfo>>>();
    QFuture<Result<VideoInfo>> future = promise->future();
    promise->start();

    QNetworkRequest request(oEmbedURL(videoID, service));
    // This limits the time without transferred bytes, not the length of the whole request.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer came. An HTTP error such as 404 has one, so it goes to
        // readOEmbedAnswer and becomes unavailable.
        if (!status.isValid()) {
            promise->addResult(harmolade::makeError("network", reply->errorString().toStdString(),
                                                    static_cast<int>(reply->error())));
        } else {
            promise->addResult(readOEmbedAnswer(status.toInt(), reply->readAll()));
        }
        promise->finish();
        // The reply is still emitting finished here, so it can't be deleted directly.
        reply->deleteLater();
    });
    return future;
}

// "Foo Official - Topic" loses " - Topic", then " Official", and gives "Foo". "Foo - Topic
// Official" gives "Foo - Topic", as the first ending is not tested again. A name made of endings
// alone, such as "Official", gives nothing.
std::optional<std::string> cleanedArtist(const std::optional<std::string>& author) {
    if (!author) return std::nullopt;
    QString text = QString::fromStdString(*author);
    // Each ending at most once, in this order, each test on what the previous ones left.
    for (const char* ending : {" - Topic", "VEVO", " Official", "Official"}) {
        const QString suffix = QString::fromLatin1(ending);
        if (text.endsWith(suffix, Qt::CaseSensitive)) text.chop(suffix.size());
    }
    text = trimmedBlanks(text);
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> cleanedArtistAndTitle(const std::string& /*title*/,
                                                 const std::optional<std::string>& author) {
    return cleanedArtist(author);
}

}  // namespace harmolade::YouTubeLink
