/*
 * Implements FindSongServices by forwarding to objects that the application owns. All of them
 * arrive in one Parts value at construction and stay the same for the object's life. The sheet's
 * model sees only the interface, so it depends on none of the classes named here.
 */
#pragma once
// The find-a-song sheet's services on the application's own library, queues, media servers,
// analytics, browser and settings window.

#include <functional>
#include <memory>

#include <QUrl>

#include "app/finding/FindSongServices.h"

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;
class Analytics;
class AppCommands;
class AudioTagCache;
class ImportQueue;
class MusicLibraryLoad;
class SongLibrary;
class SongPreparer;
class SourceStore;
class UrlOpener;

class AppFindSongServices final : public FindSongServices {
public:
    // Everything must outlive this object.
    struct Parts {
        // References have to be bound when a Parts is made, so none of these can be forgotten or
        // exchanged later. They also make this class impossible to assign.
        SongLibrary& library;
        ImportQueue& queue;
        SongPreparer& preparer;
        SourceStore& sources;
        Analytics& analytics;
        UrlOpener& urlOpener;
        AppCommands& commands;
        QNetworkAccessManager& network;
        // Read at each call rather than copied, so the addresses in use are those the
        // configuration holds at that moment.
        const AppConfig& config;
        // Shared, because each provider that musicProvider() returns holds on to it too and may
        // outlast the call.
        std::shared_ptr<MusicLibraryLoad> musicLibrary;
        std::shared_ptr<AudioTagCache> audioTags;
        // May be empty; openSettings() then does nothing.
        std::function<void()> openSettings;
    };

    explicit AppFindSongServices(Parts parts);

    std::vector<Song> songs() const override;
    std::optional<Song> song(const Uuid& id) const override;
    QFuture<Result<Song>> replaceAudio(const std::filesystem::path& file, const Song& song) override;
    Result<Song> addVideo(const std::string& videoID, const std::string& title,
                          const std::optional<std::string>& author) override;
    QFuture<Result<Song>> importFile(const std::filesystem::path& file, const std::optional<std::string>& title,
                                     const std::optional<std::string>& artist, const std::string& source) override;
    void prepare(const Song& song) override;
    std::vector<SourceAccount> accounts() const override;
    void watchAccounts(QObject* context, std::function<void()> changed) override;
    std::shared_ptr<const MusicSourceClient> client(const SourceAccount& account) const override;
    QFuture<SourceResult<std::filesystem::path>> download(const MusicSourceClient& client, const SourceTrack& track,
                                                         const std::filesystem::path& folder,
                                                         FileDownloader::Progress progress) override;
    std::shared_ptr<const SongSearchProvider> libraryProvider(std::vector<Song> songs) const override;
    std::shared_ptr<const SongSearchProvider> musicProvider() const override;
    std::shared_ptr<const SongSearchProvider> filesProvider() const override;
    std::shared_ptr<const SongSearchProvider> serverProvider(std::shared_ptr<const MusicSourceClient> client) const override;
    YouTubeLink::Service videoService() const override;
    QFuture<Result<VideoInfo>> lookUpVideo(const QString& videoID) override;
    QFuture<std::optional<BuyOptions::Offer>> iTunesOffer(const QString& text, const QString& country,
                                                         std::stop_token stop) override;
    std::array<BuyOptions::Offer, 2> storeSearches(const QString& text) const override;
    Result<std::filesystem::path> temporaryFolder() override;
    void capture(AnalyticsEvent event, AnalyticsProperties properties) override;
    void openUrl(const QUrl& url) override;
    void openSettings() override;
    void pickAudioFile() override;

private:
    Parts parts_;
};

}  // namespace harmolade
