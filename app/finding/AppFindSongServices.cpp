/*
 * Passes the find-a-song sheet's requests on to the application objects in Parts, with little
 * logic of its own. The sheet's model asks it for songs, accounts and search providers, then for
 * the calls that add a song. Providers are created anew on each call, while the loaded music
 * library and the audio tag cache are shared between them. Only the video look-up, the opening of
 * addresses and the opening of settings add decisions of their own.
 */
#include "app/finding/AppFindSongServices.h"

#include <QNetworkAccessManager>

#include "app/account/Analytics.h"
#include "app/preparation/ImportQueue.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppCommands.h"
#include "app/shell/AppConfig.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/UrlOpener.h"
#include "shared/AppPaths.h"
#include "shared/finding/HarmoladeLibrarySearch.h"
#include "shared/finding/MusicAppSearch.h"
#include "shared/finding/ServerSearchProvider.h"
#include "shared/finding/SpotlightAudioSearch.h"
#include "shared/sources/SourceStore.h"

namespace harmolade {

namespace {

// The network's own words ("Host www.youtube.com not found") mean little to the user.
const char* const lookUpFailed = "Couldn't look up the video. Check your connection.";

}  // namespace

AppFindSongServices::AppFindSongServices(Parts parts) : parts_(std::move(parts)) {}

std::vector<Song> AppFindSongServices::songs() const { return parts_.library.songs(); }

std::optional<Song> AppFindSongServices::song(const Uuid& id) const { return parts_.library.song(id); }

QFuture<Result<Song>> AppFindSongServices::replaceAudio(const std::filesystem::path& file, const Song& song) {
    return parts_.library.replaceAudio(file, song);
}

// Answers at once with the song or an error, unlike importFile() and replaceAudio(), which answer
// through a future.
Result<Song> AppFindSongServices::addVideo(const std::string& videoID, const std::string& title,
                                           const std::optional<std::string>& author) {
    return parts_.library.addVideo(videoID, title, author);
}

QFuture<Result<Song>> AppFindSongServices::importFile(const std::filesystem::path& file,
                                                      const std::optional<std::string>& title,
                                                      const std::optional<std::string>& artist,
                                                      const std::string& source) {
    return parts_.queue.add(file, title, artist, source);
}

void AppFindSongServices::prepare(const Song& song) { parts_.preparer.prepare(song); }

std::vector<SourceAccount> AppFindSongServices::accounts() const { return parts_.sources.accounts(); }

// The connection belongs to `context`: Qt drops it when that object is destroyed, so `changed` may
// use the context without checking that it still exists.
void AppFindSongServices::watchAccounts(QObject* context, std::function<void()> changed) {
    QObject::connect(&parts_.sources, &SourceStore::accountsChanged, context, std::move(changed));
}

std::shared_ptr<const MusicSourceClient> AppFindSongServices::client(const SourceAccount& account) const {
    return parts_.sources.client(account);
}

QFuture<SourceResult<std::filesystem::path>> AppFindSongServices::download(const MusicSourceClient& client,
                                                                          const SourceTrack& track,
                                                                          const std::filesystem::path& folder,
                                                                          FileDownloader::Progress progress) {
    return client.download(track, folder, std::move(progress));
}

// The provider owns the list it is given, so it searches the songs as they were at this call. A
// song added later is found only through a provider made after it, which is why the sheet's model
// asks for new ones at each search.
std::shared_ptr<const SongSearchProvider> AppFindSongServices::libraryProvider(std::vector<Song> songs) const {
    return std::make_shared<HarmoladeLibrarySearch>(std::move(songs));
}

std::shared_ptr<const SongSearchProvider> AppFindSongServices::musicProvider() const {
    return std::make_shared<MusicAppSearch>(parts_.musicLibrary);
}

// Only the tag cache is set here; the rest of Setup keeps its defaults. The cache is shared, so a
// provider made for the next search works with the same one.
std::shared_ptr<const SongSearchProvider> AppFindSongServices::filesProvider() const {
    SpotlightAudioSearch::Setup setup;
    setup.tags = parts_.audioTags;
    return std::make_shared<SpotlightAudioSearch>(parts_.library.root(), std::move(setup));
}

// The provider shares ownership of the client, so a search still going keeps its client when the
// caller lets go of it.
std::shared_ptr<const SongSearchProvider> AppFindSongServices::serverProvider(
    std::shared_ptr<const MusicSourceClient> client) const {
    return std::make_shared<ServerSearchProvider>(std::move(client));
}

YouTubeLink::Service AppFindSongServices::videoService() const { return parts_.config.youTubeService(); }

// Replaces error texts that would mean nothing to the user and leaves the rest as they are. With
// Launch::Sync the continuation runs in whichever thread completes the look-up, or in the caller's
// if it is complete already, so it captures nothing and must not touch this object.
QFuture<Result<VideoInfo>> AppFindSongServices::lookUpVideo(const QString& videoID) {
    return YouTubeLink::lookup(videoID, parts_.network, videoService())
        .then(QtFuture::Launch::Sync, [](const Result<VideoInfo>& info) -> Result<VideoInfo> {
            if (info.ok()) return info;
            // An answer that is not JSON is as unusable as any other answer.
            if (info.error().domain == "json") return YouTubeLink::makeError(YouTubeLink::LookupError::unavailable);
            // The domain stays "network" and only the text changes, so a caller that tells errors
            // apart by domain still can.
            if (info.error().domain == "network") return makeError("network", lookUpFailed);
            return info;
        });
}

QFuture<std::optional<BuyOptions::Offer>> AppFindSongServices::iTunesOffer(const QString& text, const QString& country,
                                                                          std::stop_token stop) {
    return BuyOptions::iTunesOffer(text, country, parts_.network, QUrl(parts_.config.searchBase), std::move(stop));
}

std::array<BuyOptions::Offer, 2> AppFindSongServices::storeSearches(const QString& text) const {
    return BuyOptions::storeSearches(text, QUrl(parts_.config.bandcampBase), QUrl(parts_.config.amazonBase));
}

Result<std::filesystem::path> AppFindSongServices::temporaryFolder() { return paths::privateTemporaryFolder(); }

void AppFindSongServices::capture(AnalyticsEvent event, AnalyticsProperties properties) {
    parts_.analytics.capture(event, std::move(properties));
}

void AppFindSongServices::openUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) parts_.urlOpener.open(url);
}

void AppFindSongServices::openSettings() {
    // The callback in Parts may be left empty, and calling an empty std::function would throw.
    if (parts_.openSettings) parts_.openSettings();
}

// Only sets a flag in AppCommands; no picker is opened from here.
void AppFindSongServices::pickAudioFile() { parts_.commands.setPickAudioFile(true); }

}  // namespace harmolade
