/*
 * Puts a media server client's track search behind the song search interface. `find` passes the
 * request to the network manager's thread and returns a future; when the client answers, a
 * continuation turns the tracks into hits and completes the promise behind that future. The
 * promise is shared by the lambdas, which keep it alive until the answer comes.
 */
#include "shared/finding/ServerSearchProvider.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QStringList>

#include "shared/sources/MusicSources.h"

namespace harmolade {

ServerSearchProvider::ServerSearchProvider(std::shared_ptr<const MusicSourceClient> client)
    : client_(std::move(client)) {
    // The methods below use the client without testing it, so it must not be null.
    Q_ASSERT(client_);
}

QString ServerSearchProvider::id() const { return QString::fromStdString(client_->account().id.toString()); }

QString ServerSearchProvider::name() const { return client_->account().name; }

QString ServerSearchProvider::symbol() const { return QStringLiteral("server.rack"); }

QString ServerSearchProvider::detail(const SourceTrack& track, const QLocale& locale) {
    QStringList parts;
    // With an English locale, "mp3" and 5300000 bytes give "MP3 · 5.3 MB".
    if (track.fileExtension) parts << track.fileExtension->toUpper();
    if (track.size) parts << locale.formattedDataSize(*track.size, 1, QLocale::DataSizeSIFormat);
    return parts.join(QStringLiteral(" \u00B7 "));
}

FoundSong ServerSearchProvider::hit(const SourceAccount& account, const SourceTrack& track, const QLocale& locale) {
    FoundSong song;
    // The account prefix keeps two servers' hits apart when both have a track with the id 42.
    song.id = QString::fromStdString(account.id.toString()) + u'/' + track.id;
    song.title = track.title;
    song.artist = track.artist;
    song.album = track.album;
    song.duration = track.duration;
    song.artworkURL = track.artworkURL;
    song.detail = detail(track, locale);
    song.origin = FoundSong::Server{track};
    return song;
}

QFuture<SearchAnswer> ServerSearchProvider::find(const QString& text, std::stop_token stop) const {
    // Dropped unfinished (the network manager went before the request was made), the promise ends
    // the search as cancelled.
    auto promise = std::make_shared<QPromise<SearchAnswer>>();
    promise->start();
    QFuture<SearchAnswer> answer = promise->future();

    // Clients make their requests on their network manager's thread.
    QMetaObject::invokeMethod(&client_->sources().network(), [client = client_, text, stop, promise] {
        // The captured client keeps itself alive through the request, even if this provider is
        // destroyed meanwhile.
        client->search(text, limit, stop)
            .then(QtFuture::Launch::Sync, [client, promise](const SourceResult<std::vector<SourceTrack>>& result) {
                if (result.ok()) {
                    std::vector<FoundSong> hits;
                    hits.reserve(result.value().size());
                    for (const SourceTrack& track : result.value()) hits.push_back(hit(client->account(), track));
                    promise->addResult(SearchAnswer(std::move(hits)));
                } else if (!result.isCancelled()) {
                    promise->addResult(SearchAnswer(SearchFailure{result.failureText()}));
                }
                // Reached after a cancelled result too, which adds nothing: the future then
                // finishes without a result, so a reader must check the result count first, as
                // `answerOf` in the song finder does.
                promise->finish();
            });
    });
    return answer;
}

}  // namespace harmolade
