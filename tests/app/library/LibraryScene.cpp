/*
 * Builds a library in a temporary folder and wires it to fakes that the tests steer and inspect.
 * Songs are written to disk as their JSON files and then loaded, so they take the same path as
 * stored songs. services() hands out references to the scene's members and callbacks that capture
 * the scene, so the scene must outlive every model made from it. The callbacks read the public
 * flags and lists when they are called, and they record what they were asked to do.
 */
#include "tests/app/library/LibraryScene.h"

#include <cmath>

#include <QDBusConnection>
#include <gtest/gtest.h>

#include "app/preparation/IdleSleepInhibitor.h"
#include "shared/Song.h"
#include "tests/support/TestStems.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace fs = std::filesystem;

// `settings` takes its path from `folder`, which works because the header declares `folder` first.
LibraryScene::LibraryScene() : settings(QString::fromStdString((folder / "Harmolade.conf").string())) {
    config.apiBase = QStringLiteral("http://127.0.0.1:9");
    account = std::make_unique<AccountStore>(settings, analytics.analytics, network, config);
    library = std::make_unique<SongLibrary>(folder / "Songs");
    // The model loader returns an error at once, so no separation gets as far as running a model.
    // No D-Bus connection was registered under this name, so the inhibitor gets a disconnected
    // one.
    preparer = std::make_unique<SongPreparer>(
        *library, [] { return Result<std::shared_ptr<StemSeparationModel>>(makeError("test", "no network here")); },
        nullptr, std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus"))));
    importer = std::make_unique<SongImporter>(*library, settings, scheduler, analytics.analytics);
    // Drops anything recorded during construction, so events() starts empty for the test.
    analytics.sink->clear();
}

// Ends a link that a test left open, then lets the queues run dry while all members still exist.
// The members then go in reverse order, so the library outlives the preparer and importer that
// refer to it.
LibraryScene::~LibraryScene() {
    if (linking) linking->finish();
    waitUntil([this] { return !preparer->isBusy() && !importer->isBusy(); });
    spinEvents(std::chrono::milliseconds(10));
}

Song LibraryScene::addSong(const std::string& title, std::optional<std::string> artist, double addedAt,
                           const std::function<void(Song&)>& adjust) {
    Song song;
    song.id = Uuid::random();
    song.title = title;
    song.artist = std::move(artist);
    song.audioFileName = "original.mp3";
    song.stemsReady = true;
    song.metadataLookedUp = true;
    song.addedAt = Date{1e9 + addedAt};
    // Runs after the defaults and before any path is worked out, so a changed id or audio file
    // name also decides where the files go.
    if (adjust) adjust(song);
    const fs::path songFolder = library->folder(song.id);
    writeFile(songFolder / song.audioFileName, "ID3 not really audio");
    const auto text = encodeSong(song);
    EXPECT_TRUE(text.ok());
    writeFile(songFolder / "song.json", *text);
    library->load();
    // Returns the song as the library read it back, not the one built above.
    return *library->song(song.id);
}

// Apart from the random ids, the same count gives the same songs. No audio files are written, only
// song.json.
std::vector<Song> LibraryScene::addGeneratedSongs(int count) {
    static const char* const words[] = {"Harbour", "Lights", "Cold", "Rain", "Bright", "Water", "Morning", "Ghost",
                                        "River", "Silver", "Highway", "Letters", "Summer", "Stone", "Fire", "Wire"};
    static const char* const genres[] = {"Rock", "Folk", "Jazz", "Blues", "Pop", "Metal", "Soul"};
    constexpr int kWords = static_cast<int>(std::size(words));
    std::vector<Song> songs;
    for (int n = 0; n < count; ++n) {
        Song song;
        song.id = Uuid::random();
        // Song 17 takes words[1] and words[(1 + 51) % 16], which is words[4]: "Lights Bright 17".
        // The number at the end keeps titles unique.
        song.title = std::string(words[n % kWords]) + " " + words[(n / kWords + 3 * n) % kWords] + " " + std::to_string(n);
        // 7 and 16 share no factor, so any 16 songs in a row have 16 different artists. The 5 used
        // for albums works the same way.
        song.artist = std::string("The ") + words[(n * 7) % kWords] + " Band";
        song.album = std::string(words[(n * 5) % kWords]) + " Sessions";
        song.genre = genres[n % static_cast<int>(std::size(genres))];
        song.audioFileName = "original.mp3";
        // Songs 0, 9, 18 and so on have no stems ready.
        song.stemsReady = n % 9 != 0;
        song.metadataLookedUp = true;
        song.addedAt = Date{1e9 + n * 3600.0};
        const auto text = encodeSong(song);
        EXPECT_TRUE(text.ok());
        writeFile(library->folder(song.id) / "song.json", *text);
        songs.push_back(std::move(song));
    }
    library->load();
    return songs;
}

void LibraryScene::writeStems(const Song& song, const std::vector<std::string>& names, double seconds) const {
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    fs::create_directories(library->folder(song.id) / "stems");
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::vector<float> samples(frames);
        for (std::size_t i = 0; i < frames; ++i)
            samples[i] = 0.1f * static_cast<float>(std::sin(2 * M_PI * (220.0 * (n + 1)) * static_cast<double>(i) / 44100));
        writeStem(library->folder(song.id) / "stems" / (names[n] + ".caf"), {samples, samples});
    }
}

fs::path LibraryScene::outsideFile(const std::string& name, const std::string& contents) const {
    const fs::path path = folder / "picked" / name;
    writeFile(path, contents);
    return path;
}

QUrl LibraryScene::url(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

LibraryServices LibraryScene::services() {
    SuggestionServices suggestions{
        [this] { return signedIn; },
        [this] { return linked; },
        [this] {
            ++fetches;
            // The future holds a copy of `served`, so a later change to the list shows only after
            // another fetch.
            return QtFuture::makeReadyFuture(served);
        },
        nullptr,  // the library's own key
        [this](const Catalog::Suggestion& picked) { remembered.push_back(picked); },
    };
    return LibraryServices{
        *library,
        *preparer,
        *importer,
        commands,
        settings,
        analytics.analytics,
        *account,
        revealer,
        [this](const fs::path& file) {
            // Recorded before the name is checked, so files that fail are listed too.
            added.push_back(file);
            const std::string name = file.filename().string();
            if (name.find("fail") != std::string::npos)
                return QtFuture::makeReadyFuture(Result<Song>(makeError("test", "Couldn't read " + name + ".")));
            return QtFuture::makeReadyFuture(library->addAudioFile(file));
        },
        std::move(suggestions),
        [this] {
            ++links;
            // A second call replaces the promise, and destroying an unfinished QPromise cancels
            // its future.
            linking.emplace();
            linking->start();
            return linking->future();
        },
        writer,
        nullptr,  // the private outbox, in the test's home
    };
}

Catalog::Suggestion suggestion(const std::string& title, const std::string& artist, std::int64_t players, bool owned) {
    Catalog::Suggestion s;
    s.title = title;
    s.artist = artist;
    s.owned = owned;
    s.tabUrl = "https://tabs.example/" + title;
    s.players = players;
    return s;
}

}  // namespace harmolade::test
