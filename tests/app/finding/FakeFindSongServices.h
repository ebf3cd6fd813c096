/*
 * Answers the find-a-song calls from public tables that a test fills, and keeps what was asked in
 * public records. Providers copy their answer when they are made, so the tables must be set before
 * a provider is requested. Many calls return a finished future at once. A held search, a download
 * and, when asked for, a store offer wait on a promise that the test finishes. Each provider made
 * by one fake writes to the same log, so searches across providers end up in one ordered list.
 */
#pragma once
// Find-a-song services that answer from tables and record every call.

#include <map>
#include <mutex>

#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QSettings>

#include "app/finding/FindSongServices.h"
#include "app/shell/AppConfig.h"
#include "shared/sources/MusicSources.h"

namespace harmolade::test {

// Answers every search at once with its table's answer, and records the texts it was asked.
class RecordingProvider final : public SongSearchProvider {
public:
    // Shared by pointer between the fake and its providers. The mutex lets find() run on several
    // threads, so take it as well when reading while searches may still run.
    struct Log {
        std::mutex mutex;
        std::vector<std::pair<QString, QString>> searches;  // provider id, text
    };

    // With `held`, the search answers only when the test finishes that promise.
    RecordingProvider(QString id, QString name, SearchAnswer answer, std::shared_ptr<Log> log,
                      std::shared_ptr<QPromise<SearchAnswer>> held = nullptr)
        : id_(std::move(id)), name_(std::move(name)), answer_(std::move(answer)), log_(std::move(log)),
          held_(std::move(held)) {}

    QString id() const override { return id_; }
    QString name() const override { return name_; }
    QString symbol() const override { return QStringLiteral("folder"); }
    QFuture<SearchAnswer> find(const QString& text, std::stop_token) const override {
        {
            std::lock_guard lock(log_->mutex);
            log_->searches.emplace_back(id_, text);
        }
        // The text is already logged, so a held search counts as asked before it is answered.
        // Repeated searches on this provider share one promise and so get the same result. The
        // stop token is ignored in both branches.
        if (held_) return held_->future();
        return QtFuture::makeReadyFuture(answer_);
    }

private:
    QString id_, name_;
    SearchAnswer answer_;
    std::shared_ptr<Log> log_;
    std::shared_ptr<QPromise<SearchAnswer>> held_;
};

class NamedClient final : public MusicSourceClient {
public:
    NamedClient(const MusicSources& sources, SourceAccount account)
        : MusicSourceClient(sources), account_(std::move(account)) {}
    const SourceAccount& account() const override { return account_; }
    // Succeeds with no tracks, whatever is searched for.
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString&, int, std::stop_token) const override {
        return QtFuture::makeReadyFuture(SourceResult<std::vector<SourceTrack>>(std::vector<SourceTrack>{}));
    }

private:
    SourceAccount account_;
};

class FakeFindSongServices final : public FindSongServices {
public:
    // Settings go to an INI file in the test's own folder, which keeps them out of the user's real
    // settings.
    explicit FakeFindSongServices(std::filesystem::path temporary)
        : settings_(QString::fromStdString((temporary / "settings.ini").string()), QSettings::IniFormat),
          sources_(network_, settings_, {}), temporary_(std::move(temporary)) {}

    // Tables.
    std::map<QString, SearchAnswer> answers;  // provider id → answer
    QString heldProvider;                      // this provider answers through `held`
    // Mutable because provider() is const yet puts a new promise here each time it makes the held
    // provider. Only the newest one can be reached from here.
    mutable std::shared_ptr<QPromise<SearchAnswer>> held;
    std::vector<Song> library;
    std::vector<SourceAccount> accountList;
    // Ids of accounts for which client() returns null.
    std::vector<Uuid> withoutSecret;
    std::optional<BuyOptions::Offer> offer;
    YouTubeLink::Service videoHosts = AppConfig::compiled().youTubeService();
    Result<VideoInfo> videoAnswer = VideoInfo{QStringLiteral("A video"), std::nullopt};
    // When set, importFile() still records the attempt but returns this error and adds no song.
    std::optional<Error> importFailure;
    bool temporaryFails = false;

    // Records.
    std::shared_ptr<RecordingProvider::Log> log = std::make_shared<RecordingProvider::Log>();
    struct Import {
        std::filesystem::path file;
        std::optional<std::string> title, artist;
        std::string source;
        // Taken at the moment of the call, so it still tells the truth after the caller deletes
        // the file.
        bool fileExisted = false;
    };
    std::vector<Import> imports;
    std::vector<std::pair<std::filesystem::path, Uuid>> replaced;
    std::vector<Uuid> prepared;
    std::vector<std::pair<std::string, AnalyticsProperties>> events;
    std::vector<QUrl> opened;
    int settingsOpened = 0;
    int pickerRequests = 0;
    std::vector<QString> offerLookups;  // "text/country"
    std::vector<std::filesystem::path> downloadFolders;
    // The download waiting for the test to finish it, with its progress callback.
    std::shared_ptr<QPromise<SourceResult<std::filesystem::path>>> pendingDownload;
    FileDownloader::Progress downloadProgress;
    // One promise for each lookup made while offersWait is true, in call order. Lookups answered
    // at once add nothing, so indexes match offerLookups only if the flag was set from the start.
    std::vector<std::shared_ptr<QPromise<std::optional<BuyOptions::Offer>>>> pendingOffers;
    bool offersWait = false;

    std::vector<Song> songs() const override { return library; }
    std::optional<Song> song(const Uuid& id) const override {
        for (const Song& s : library)
            if (s.id == id) return s;
        return std::nullopt;
    }
    // Returns a changed copy and leaves the library as it was. A file named take.flac gives the
    // audio name original.flac.
    QFuture<Result<Song>> replaceAudio(const std::filesystem::path& file, const Song& song) override {
        replaced.emplace_back(file, song.id);
        Song updated = song;
        updated.audioFileName = "original" + file.extension().string();
        return QtFuture::makeReadyFuture(Result<Song>(updated));
    }
    // The new song joins the library, so songs() and song() find it. Adding the same video twice
    // makes two songs with different ids.
    Result<Song> addVideo(const std::string& videoID, const std::string& title,
                          const std::optional<std::string>&) override {
        Song made;
        made.id = Uuid::random();
        made.title = title;
        made.youtubeID = videoID;
        library.push_back(made);
        return made;
    }
    QFuture<Result<Song>> importFile(const std::filesystem::path& file, const std::optional<std::string>& title,
                                     const std::optional<std::string>& artist, const std::string& source) override {
        imports.push_back({file, title, artist, source, std::filesystem::exists(file)});
        if (importFailure) return QtFuture::makeReadyFuture(Result<Song>(*importFailure));
        Song made;
        made.id = Uuid::random();
        // A missing title becomes an empty one. The artist is kept only in the import record, not
        // on the song.
        made.title = title.value_or("");
        library.push_back(made);
        return QtFuture::makeReadyFuture(Result<Song>(made));
    }
    void prepare(const Song& song) override { prepared.push_back(song.id); }

    std::vector<SourceAccount> accounts() const override { return accountList; }
    void watchAccounts(QObject* context, std::function<void()> changed) override {
        // The context is held in a QPointer, which turns null when the object is destroyed, and
        // setAccounts() then skips its callback.
        accountWatchers.emplace_back(context, std::move(changed));
    }
    // Replaces the accounts and tells whoever watches them.
    void setAccounts(std::vector<SourceAccount> accounts) {
        // Stored before the callbacks run, so one that calls accounts() sees the new list.
        accountList = std::move(accounts);
        for (const auto& [context, changed] : accountWatchers)
            if (context) changed();
    }
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> accountWatchers;
    std::shared_ptr<const MusicSourceClient> client(const SourceAccount& account) const override {
        for (const Uuid& id : withoutSecret)
            if (id == account.id) return nullptr;
        return std::make_shared<NamedClient>(sources_, account);
    }
    QFuture<SourceResult<std::filesystem::path>> download(const MusicSourceClient&, const SourceTrack& track,
                                                         const std::filesystem::path& folder,
                                                         FileDownloader::Progress progress) override {
        downloadFolders.push_back(folder);
        // A further download replaces this promise. If nothing else holds the earlier one, it is
        // destroyed and its unfinished future is cancelled.
        pendingDownload = std::make_shared<QPromise<SourceResult<std::filesystem::path>>>();
        pendingDownload->start();
        downloadProgress = std::move(progress);
        // Only the path is worked out, and no file is written. A track titled Song in the folder
        // work gives work/Song.flac.
        downloadTarget = folder / (track.title.toStdString() + ".flac");
        return pendingDownload->future();
    }
    std::filesystem::path downloadTarget;

    // Both the answer and the choice to hold are fixed here, so later table changes affect only
    // providers made afterwards.
    std::shared_ptr<const SongSearchProvider> provider(const QString& id, const QString& name) const {
        const auto answer = answers.count(id) ? answers.at(id) : SearchAnswer(std::vector<FoundSong>{});
        if (id == heldProvider) {
            held = std::make_shared<QPromise<SearchAnswer>>();
            held->start();
            return std::make_shared<RecordingProvider>(id, name, answer, log, held);
        }
        return std::make_shared<RecordingProvider>(id, name, answer, log);
    }
    // The songs passed in are ignored. The answer comes from the table entry "library", not from
    // the library member.
    std::shared_ptr<const SongSearchProvider> libraryProvider(std::vector<Song>) const override {
        return provider(QStringLiteral("library"), QStringLiteral("Already in Harmolade"));
    }
    std::shared_ptr<const SongSearchProvider> musicProvider() const override {
        return provider(QStringLiteral("music"), QStringLiteral("Music library"));
    }
    std::shared_ptr<const SongSearchProvider> filesProvider() const override {
        return provider(QStringLiteral("files"), QStringLiteral("Files on this computer"));
    }
    // The client must not be null, so check what client() returned before passing it on.
    std::shared_ptr<const SongSearchProvider> serverProvider(std::shared_ptr<const MusicSourceClient> client) const override {
        const SourceAccount& account = client->account();
        return provider(QString::fromStdString(account.id.toString()), account.name);
    }

    YouTubeLink::Service videoService() const override { return videoHosts; }
    QFuture<Result<VideoInfo>> lookUpVideo(const QString&) override {
        return QtFuture::makeReadyFuture(videoAnswer);
    }
    QFuture<std::optional<BuyOptions::Offer>> iTunesOffer(const QString& text, const QString& country,
                                                          std::stop_token) override {
        offerLookups.push_back(text + QLatin1Char('/') + country);
        if (!offersWait) return QtFuture::makeReadyFuture(offer);
        auto promise = std::make_shared<QPromise<std::optional<BuyOptions::Offer>>>();
        promise->start();
        // Keeping the promise here keeps it alive after the return. Otherwise it would be
        // destroyed and the future cancelled.
        pendingOffers.push_back(promise);
        return promise->future();
    }
    std::array<BuyOptions::Offer, 2> storeSearches(const QString& text) const override {
        // Uses the real link-building code with fixed hosts, so the results do not depend on the
        // app's configuration.
        return BuyOptions::storeSearches(text, QUrl(QStringLiteral("https://bandcamp.example")),
                                         QUrl(QStringLiteral("https://amazon.example")));
    }
    Result<std::filesystem::path> temporaryFolder() override {
        if (temporaryFails) return makeError("files", "No room for a working folder");
        // Names the folder without creating it.
        return temporary_ / "work";
    }
    void capture(AnalyticsEvent event, AnalyticsProperties properties) override {
        events.emplace_back(std::string(rawValue(event)), std::move(properties));
    }
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    void openSettings() override { ++settingsOpened; }
    void pickAudioFile() override { ++pickerRequests; }

private:
    // Members are built in declaration order, and sources_ is given network_ and settings_, so
    // both must stay above it.
    QNetworkAccessManager network_;
    QSettings settings_;
    MusicSources sources_;
    // Must stay below settings_, whose path is read from the constructor argument before that
    // argument is moved in here.
    std::filesystem::path temporary_;
};

}  // namespace harmolade::test
