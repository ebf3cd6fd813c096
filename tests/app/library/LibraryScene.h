#pragma once
// The library window's state on a temporary library, for the library's tests: the real library,
// separation queue (no network: a separation fails at once) and intake; a manual clock, recorded
// analytics and revealed files; an account store with no server; a fake import queue (any file whose
// name holds "fail" fails with "Couldn't read <name>.", others are added as songs) and a fake
// catalogue of suggestions.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QPromise>
#include <QNetworkAccessManager>

#include "app/account/AccountStore.h"
#include "app/library/LibraryViewModel.h"
#include "app/preparation/SongImporter.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppCommands.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/library/RecordingRevealer.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

// A song's id as the views pass it around.
inline QString idText(const Uuid& id) { return QString::fromStdString(id.toString()); }
inline QString idText(const Song& song) { return idText(song.id); }

class LibraryScene {
public:
    LibraryScene();
    ~LibraryScene();

    // A stored song with an added date `addedAt` seconds into 2001 and ready stems; `adjust` changes
    // it before it is written. The library is reloaded.
    Song addSong(const std::string& title, std::optional<std::string> artist = std::nullopt, double addedAt = 0,
                 const std::function<void(Song&)>& adjust = {});
    // `count` generated songs, written at once and loaded once: titles, artists, albums and genres vary.
    std::vector<Song> addGeneratedSongs(int count);
    // Writes float stems of a quiet sine (`seconds` long) into the song's stems folder.
    void writeStems(const Song& song, const std::vector<std::string>& names, double seconds = 0.1) const;
    // A file outside the library, as a user would pick or drop it.
    std::filesystem::path outsideFile(const std::string& name, const std::string& contents = "ID3") const;
    static QUrl url(const std::filesystem::path& path);

    LibraryServices services();
    std::unique_ptr<LibraryViewModel> makeModel() { return std::make_unique<LibraryViewModel>(services()); }

    std::vector<std::string> events() const { return analytics.events(); }

    TemporaryFolder folder;
    Settings settings;
    ManualScheduler scheduler;
    RecordingAnalytics analytics{settings};
    QNetworkAccessManager network;
    AppConfig config;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<SongLibrary> library;
    std::unique_ptr<SongPreparer> preparer;
    std::unique_ptr<SongImporter> importer;
    AppCommands commands;
    RecordingRevealer revealer;

    // The fake import queue.
    std::vector<std::filesystem::path> added;

    // The fake catalogue.
    bool signedIn = false;
    bool linked = false;
    int fetches = 0;
    std::vector<Catalog::Suggestion> served;
    std::vector<Catalog::Suggestion> remembered;

    // The fake listening link: its answer comes when the test finishes `linking`.
    int links = 0;
    std::optional<QPromise<bool>> linking;

    // Empty: the real song-file writer.
    SongDetail::Writer writer;
};

// A suggestion with a tab used by `players` players.
Catalog::Suggestion suggestion(const std::string& title, const std::string& artist, std::int64_t players = 3,
                               bool owned = false);

}  // namespace harmolade::test
