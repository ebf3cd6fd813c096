/*
 * Fetches a chart for a video with a GET and offers this computer's own analyses with a PUT. Both
 * share methods build a key and a body and end in share(), which checks the sent list, the beats
 * and the session token before a request goes out. Entries in the sent list begin with the account
 * id, so another account on the same computer offers the same charts again. Failures are not
 * reported: a lookup turns them into no chart, an upload just finishes its future.
 */
#include "app/account/ServerVideoCharts.h"

#include <memory>

#include <QPromise>

#include "app/account/AccountStore.h"
#include "app/account/WhenFinished.h"
#include "core/NumberText.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

namespace {

using Reply = ApiResult<QByteArray>;

// Callers check isUsableVideoID() first: escaping leaves dots alone, so "." or ".." would still
// act as a path step.
QString chartPath(const std::string& videoID) {
    return QStringLiteral("/v1/videos/") + Api::pathSegment(QString::fromStdString(videoID)) + QStringLiteral("/chart");
}

// A new analysis version or an edited artist or title changes the key, so the chart is offered
// again. Version 3 of "Rain" by "Ann" gives "<song id>#3#Ann|Rain".
std::string songKey(const Song& song, const SongAnalysis& chart) {
    return song.id.toString() + "#" + std::to_string(chart.version) + "#" + song.artist.value_or("") + "|" + song.title;
}

}  // namespace

bool isUsableVideoID(const std::string& videoID) { return !videoID.empty() && videoID != "." && videoID != ".."; }

json::OrderedJson chartBody(const SongAnalysis& chart, double duration, const std::optional<std::string>& artist,
                            const std::optional<std::string>& title) {
    json::OrderedJson body = json::OrderedJson::object();
    if (artist) body["artist"] = *artist;
    if (title) body["title"] = *title;
    body["duration"] = duration;
    // Named rather than used inside the loop header, because items() refers to the object and a
    // temporary would be gone by the first pass.
    const json::OrderedJson fields = toJson(chart);
    for (const auto& [key, value] : fields.items()) body[key] = value;
    return body;
}

// The chart's duration is demanded although its value is dropped, so a chart without one is
// refused before the analysis is decoded.
std::optional<SongAnalysis> chartFromReply(const json::Json& reply) {
    json::requireObject(reply, "reply");
    const json::Json* chart = json::optional(reply, "chart");
    if (!chart) return std::nullopt;
    json::requireObject(*chart, "chart");
    (void)json::toDouble(json::required(*chart, "duration"), "duration");
    return songAnalysisFromJson(*chart);
}

ServerVideoCharts::ServerVideoCharts(AccountStore& account, Settings& settings, QObject* parent)
    : QObject(parent), account_(account), settings_(settings) {}

// Nothing while signed out or while the account itself is not there; share() then uploads nothing.
std::optional<std::string> ServerVideoCharts::sentKey(const std::string& key) const {
    if (!account_.isSignedIn() || !account_.account()) return std::nullopt;
    return account_.account()->id.toString() + "#" + key;
}

// Does not look for a duplicate: share() asks isSent() first, and a second copy would not change
// that answer.
void ServerVideoCharts::remember(const std::string& sentKey) {
    QStringList sent = settings_.value(keys::videoChartsSent);
    sent.append(QString::fromStdString(sentKey));
    settings_.setValue(keys::videoChartsSent, sent);
}

bool ServerVideoCharts::isSent(const std::string& sentKey) const {
    return settings_.value(keys::videoChartsSent).contains(QString::fromStdString(sentKey));
}

QFuture<std::optional<SongAnalysis>> ServerVideoCharts::lookup(const std::string& videoID, const Song& song) {
    if (!isUsableVideoID(videoID)) return QtFuture::makeReadyFuture(std::optional<SongAnalysis>());
    ApiQuery query;
    // Names and duration go along together or not at all; without an artist or a video duration
    // the server is asked by id alone.
    if (song.artist && !song.artist->empty() && song.videoDuration) {
        query = {{QStringLiteral("artist"), QString::fromStdString(*song.artist)},
                 {QStringLiteral("title"), QString::fromStdString(song.title)},
                 {QStringLiteral("duration"), QString::fromStdString(numberText(*song.videoDuration))}};
    }
    // Anyone may look a chart up: no session token goes with it.
    return account_.api().request("GET", chartPath(videoID), query).then([](const Reply& reply) {
        if (!reply.ok()) return std::optional<SongAnalysis>();
        const QByteArray& body = reply.value();
        try {
            return chartFromReply(json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
        } catch (const json::JsonDecodeError&) {
            return std::optional<SongAnalysis>();
        }
    });
}

QFuture<void> ServerVideoCharts::shareVideo(const std::string& videoID, const SongAnalysis& chart, double duration) {
    if (!isUsableVideoID(videoID)) return QtFuture::makeReadyFuture();
    return share(videoID + "#" + std::to_string(chart.version), chartPath(videoID),
                 chartBody(chart, duration, std::nullopt, std::nullopt), chart);
}

QFuture<void> ServerVideoCharts::shareSong(const Song& song, const SongAnalysis& chart, double duration) {
    if (!song.artist || song.artist->empty()) return QtFuture::makeReadyFuture();
    return share(songKey(song, chart), QStringLiteral("/v1/charts"), chartBody(chart, duration, song.artist, song.title),
                 chart);
}

QFuture<void> ServerVideoCharts::share(const std::string& key, const QString& path, const json::OrderedJson& body,
                                       const SongAnalysis& chart) {
    // The entry is fixed before the upload starts, so an accepted chart is recorded for the
    // account that was signed in then, even if that changes meanwhile.
    const auto entry = sentKey(key);
    if (!entry || isSent(*entry) || chart.beats.empty()) return QtFuture::makeReadyFuture();
    const auto token = Keychain::read(Keychain::sessionToken);
    if (!token) return QtFuture::makeReadyFuture();

    // The handler shares ownership of the promise. If this object goes before the reply, the
    // handler is dropped with it and QPromise's destructor cancels the future, so a waiting caller
    // is released.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    whenFinished(account_.api().sendJson("PUT", path, json::encodeJson(body), token), this,
                 [this, promise, entry = *entry](const QFuture<Reply>& reply) {
                     // A cancelled request has no result to read, hence the count first. The
                     // future finishes either way, so it does not tell whether the server took the
                     // chart.
                     if (reply.resultCount() > 0 && reply.result().ok()) remember(entry);
                     promise->finish();
                 });
    return future;
}

}  // namespace harmolade
