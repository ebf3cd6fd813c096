#pragma once
// Everything the find-a-song sheet asks of the rest of the application: the library, the media
// servers, the import queue, the video look-up, analytics, the browser and the settings window. The
// sheet's adds hold this object shared, so an add still finishes after its sheet has closed.
// Main thread, except where said.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/account/AnalyticsEvent.h"
#include "app/account/AnalyticsSink.h"
#include "core/Result.h"
#include "shared/Song.h"
#include "shared/YouTubeLink.h"
#include "shared/finding/BuyOptions.h"
#include "shared/finding/SongSearchProvider.h"
#include "shared/sources/FileDownloader.h"
#include "shared/sources/MusicSourceClient.h"
#include "shared/sources/SourceAccount.h"
#include "shared/sources/SourceResult.h"

namespace harmolade {

// What the look-up of a typed video found.
using VideoInfo = YouTubeLink::VideoInfo;

class FindSongServices {
public:
    virtual ~FindSongServices() = default;

    // The library.
    virtual std::vector<Song> songs() const = 0;
    virtual std::optional<Song> song(const Uuid& id) const = 0;
    // Ends on the main thread, once the file was copied in on a worker.
    virtual QFuture<Result<Song>> replaceAudio(const std::filesystem::path& file, const Song& song) = 0;
    virtual Result<Song> addVideo(const std::string& videoID, const std::string& title,
                                  const std::optional<std::string>& author) = 0;

    // The import queue and the separation queue.
    // Ends on the main thread, once the file was read whole and copied in on a worker.
    virtual QFuture<Result<Song>> importFile(const std::filesystem::path& file, const std::optional<std::string>& title,
                                             const std::optional<std::string>& artist, const std::string& source) = 0;
    virtual void prepare(const Song& song) = 0;

    // The media servers, in the order they were connected; a client only for an account with a secret.
    virtual std::vector<SourceAccount> accounts() const = 0;
    // Calls `changed` on every change of the accounts while `context` lives.
    virtual void watchAccounts(QObject* context, std::function<void()> changed) = 0;
    virtual std::shared_ptr<const MusicSourceClient> client(const SourceAccount& account) const = 0;
    // Downloads into `folder`; `progress` is called from the download's thread.
    virtual QFuture<SourceResult<std::filesystem::path>> download(const MusicSourceClient& client,
                                                                 const SourceTrack& track,
                                                                 const std::filesystem::path& folder,
                                                                 FileDownloader::Progress progress) = 0;

    // The search sources of the sheet other than the servers.
    virtual std::shared_ptr<const SongSearchProvider> libraryProvider(std::vector<Song> songs) const = 0;
    virtual std::shared_ptr<const SongSearchProvider> musicProvider() const = 0;
    virtual std::shared_ptr<const SongSearchProvider> filesProvider() const = 0;
    virtual std::shared_ptr<const SongSearchProvider> serverProvider(std::shared_ptr<const MusicSourceClient> client) const = 0;

    // Where the video service lives: which typed links are videos, and where they are looked up.
    virtual YouTubeLink::Service videoService() const = 0;
    // The title and author of a video; fails with the look-up's own sentence.
    virtual QFuture<Result<VideoInfo>> lookUpVideo(const QString& videoID) = 0;

    // Where to buy what was not found.
    virtual QFuture<std::optional<BuyOptions::Offer>> iTunesOffer(const QString& text, const QString& country,
                                                                 std::stop_token stop) = 0;
    virtual std::array<BuyOptions::Offer, 2> storeSearches(const QString& text) const = 0;

    // The folder inside which each add makes its own working folder.
    virtual Result<std::filesystem::path> temporaryFolder() = 0;

    virtual void capture(AnalyticsEvent event, AnalyticsProperties properties) = 0;
    // A web address in the browser.
    virtual void openUrl(const QUrl& url) = 0;
    virtual void openSettings() = 0;
    // Asks the library window for its audio-file picker.
    virtual void pickAudioFile() = 0;
};

}  // namespace harmolade
