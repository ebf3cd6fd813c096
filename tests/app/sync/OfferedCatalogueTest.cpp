// What this device offers: the catalogue refresh and its stored state, the file hash cache, and the
// song files made on demand in the outbox.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>

#include "app/sync/FileHashKey.h"
#include "app/sync/SyncSettings.h"
#include "shared/songfile/SongBundle.h"
#include "tests/app/sync/LibrarySyncTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

class OfferedCatalogueTest : public LibrarySyncScene {
protected:
    void refresh() {
        // The refresh finishes later than the call, so the tests look at the catalogue and the
        // stored state only after this wait.
        auto done = syncer->refreshOffered();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }
    QList<sync::SongEntry> catalog() { return syncer->provider().catalog(); }
    static QString b3sum(const fs::path& file) {
        QProcess process;
        // An outside tool works out the expected hash, so the tests don't check the app's hashing
        // against itself. b3sum has to be on the PATH; if it can't start, the wait fails the test
        // and the result is empty. With --no-names it prints the digest alone, and trimming takes
        // off the newline.
        process.start("b3sum", {"--no-names", QString::fromStdString(file.string())});
        EXPECT_TRUE(process.waitForFinished());
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    }
    fs::path folderOf(const Song& song) const { return root() / song.id.toString(); }
    std::vector<std::string> outboxNames() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With an error code, a missing outbox gives an empty list instead of throwing, which is
        // what a test sees when nothing was ever written. Directory order is unspecified, hence
        // the sort before names are compared.
        for (const auto& item : fs::directory_iterator(outbox(), ignored)) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The time is part of a text key that is matched exactly, so one time must have one spelling: a
// second spelling would make an unchanged file look new and have it hashed again. Whole seconds
// keep their ".0", and 0.1 stays "0.1" without the extra digits of its binary value.
TEST(FileHashKey, TimesAreTheShortestRoundTripDecimal) {
    EXPECT_EQ(shortestSeconds(1700000000.0), "1700000000.0");
    EXPECT_EQ(shortestSeconds(1700000000.25), "1700000000.25");
    EXPECT_EQ(shortestSeconds(0.1), "0.1");
    EXPECT_EQ(shortestSeconds(1714566600.123456), "1714566600.123456");
    // The four parts are joined by bars in the order they are passed, with the time spelled as
    // above.
    EXPECT_EQ(fileHashKey("original.wav", 12, 1700000000.5, "ABC"), "original.wav|12|1700000000.5|ABC");
}

// Six songs, each differing in what the refresh can use. Two end up in the catalogue (the complete
// one and the one whose tab is gone), four are known, and the one without its recording and the
// video are in neither.
TEST_F(OfferedCatalogueTest, TheRefreshOffersSongsWithStemsAndCountsEveryReadableSong) {
    const Song offered = addSong("Offered");
    const Song noStems = addSong("No stems", false);
    const Song missing = addSong("Missing recording");
    // Removed after the save, so the library still lists the song but there is no recording to
    // hash.
    fs::remove(folderOf(missing) / missing.audioFileName);
    const Song unreadableTab = addSong("Unreadable tab");
    // The saved song still names its tab. Losing the file costs the entry its tab hash, not its
    // place in the catalogue.
    fs::remove(folderOf(unreadableTab) / "tab.gp5");
    // Set up like the first song apart from its title and this fixed id, yet it is known without
    // being offered.
    const Song builtIn = addSong("Built in", true, true, "7E5A1C00-0000-4000-8000-000000000003");
    auto video = library().addVideo("dQw4w9WgXcQ", "Video", std::nullopt);
    ASSERT_TRUE(video.ok()) << video.error().message;
    Song videoSong = *video;
    // Marked ready by hand, so that a lack of stems can't be what keeps the video out of the
    // catalogue.
    videoSong.stemsReady = true;
    ASSERT_TRUE(library().save(videoSong).ok());
    sync();
    refresh();

    const QString audio = b3sum(folderOf(offered) / "original.wav");
    const QString tab = b3sum(folderOf(offered) / "tab.gp5");
    // 64 hex digits are a whole 32-byte digest. An empty answer from b3sum stops the test here.
    ASSERT_EQ(audio.size(), 64);
    std::map<QString, sync::SongEntry> byId;
    for (const auto& entry : catalog()) byId[entry.songId] = entry;
    ASSERT_EQ(byId.size(), 2u);
    const QString offeredId = QString::fromStdString(offered.id.toString());
    const QString unreadableId = QString::fromStdString(unreadableTab.id.toString());
    EXPECT_EQ(byId[offeredId], (sync::SongEntry{offeredId, "Offered", QString("The Band"), audio, tab}));
    EXPECT_EQ(byId[unreadableId].tabHash, std::nullopt);
    // Without a tab hash, "none" takes the tab's place in the file name.
    EXPECT_TRUE(Provider::fileName(byId[unreadableId]).endsWith("-none.harmolade"));

    const auto id = [](const Song& s) { return QString::fromStdString(s.id.toString()); };
    EXPECT_EQ(syncer->known(), (std::set<QString>{id(offered), id(noStems), id(unreadableTab), id(builtIn)}));
    // Keyed by audio hash. addSong() writes the title into each recording, so the four known songs
    // give four different hashes.
    EXPECT_EQ(syncer->localAudio().size(), 4u);
    EXPECT_TRUE(syncer->localAudio().count(b3sum(folderOf(noStems) / "original.wav")));
    // Tabs are remembered for songs that aren't offered too, but a tab that can't be read leaves
    // no entry at all.
    EXPECT_EQ(syncer->seenTabs().at(id(noStems)), std::set<QString>{b3sum(folderOf(noStems) / "tab.gp5")});
    EXPECT_FALSE(syncer->seenTabs().count(id(unreadableTab)));

    // Stored, and read back by the next object.
    const auto hashes = syncer->hashes();
    const auto known = syncer->known();
    const auto seen = syncer->seenTabs();
    // The values above are copies, so they outlive the object replaced here. The new one has not
    // refreshed, so whatever it holds can only have come from the settings.
    sync();
    EXPECT_EQ(syncer->hashes(), hashes);
    EXPECT_EQ(syncer->known(), known);
    EXPECT_EQ(syncer->seenTabs(), seen);
}

// The song has no tab, so its recording is the one file to hash and the counter can be read
// directly: 1 after the first refresh, still 1 after the second.
TEST_F(OfferedCatalogueTest, AnUnchangedLibraryHashesNothingAndATouchedRecordingOnce) {
    const Song song = addSong("One", true, false);
    sync();
    refresh();
    EXPECT_EQ(syncer->hashesComputed(), 1);
    refresh();
    EXPECT_EQ(syncer->hashesComputed(), 1);

    const fs::path recording = folderOf(song) / "original.wav";
    const auto oldKey = fileHashKey(recording);
    // The contents stay the same and only the time moves by five seconds. That is enough to change
    // the key, so the file is hashed once more.
    fs::last_write_time(recording, fs::last_write_time(recording) + std::chrono::seconds(5));
    refresh();
    EXPECT_EQ(syncer->hashesComputed(), 2);
    // The entry under the old key is kept beside the new one, which makes two entries for one
    // file.
    EXPECT_TRUE(syncer->hashes().count(*oldKey));
    EXPECT_EQ(syncer->hashes().size(), 2u);
}

TEST_F(OfferedCatalogueTest, StoredStateOfTheWrongTypeCountsAsAbsent) {
    // One value of the wrong type spoils the whole map: the 3 under "c" also costs the good entry
    // "a". The seen tabs behave the same way, where "T" takes "S" down with it.
    settings.setValue(keys::syncHashes, QVariantMap{{"a", "b"}, {"c", 3}});
    settings.setValue(keys::syncSeenTabs, QVariantMap{{"S", QStringList{"t"}}, {"T", "not a list"}});
    // Put into the underlying store by its raw name, so that a number stands where keys::syncKnown
    // holds a list.
    settings.store().setValue("sync.known", 42);
    // Stored state is picked up when the object is built, so each set of values needs a new one.
    sync();
    EXPECT_TRUE(syncer->hashes().empty());
    EXPECT_TRUE(syncer->seenTabs().empty());
    EXPECT_TRUE(syncer->known().empty());

    // The same keys with the right types are read back, which shows that the types alone emptied
    // the state above.
    settings.setValue(keys::syncHashes, QVariantMap{{"a", "b"}});
    settings.setValue(keys::syncSeenTabs, QVariantMap{{"S", QStringList{"t", "u"}}});
    settings.setValue(keys::syncKnown, QStringList{"S"});
    sync();
    EXPECT_EQ(syncer->hashes(), (std::map<QString, QString>{{"a", "b"}}));
    EXPECT_EQ(syncer->seenTabs().at("S"), (std::set<QString>{"t", "u"}));
    EXPECT_EQ(syncer->known(), std::set<QString>{"S"});
}

TEST_F(OfferedCatalogueTest, SongFilesAreMadeOnceReplacedWhenTheTabChangesAndNeverForOthers) {
    const Song song = addSong("Offered");
    sync();
    Provider& provider = syncer->provider();
    const QString id = QString::fromStdString(song.id.toString());
    EXPECT_EQ(provider.songFile(id), std::nullopt) << "nothing is offered before the first refresh";
    // A refused request doesn't even create the outbox folder.
    EXPECT_FALSE(fs::exists(outbox()));
    EXPECT_FALSE(provider.isAllowed(QString(64, 'a')));
    refresh();

    const auto first = provider.songFile(id);
    ASSERT_TRUE(first);
    const auto entry = catalog().front();
    // The name carries the first 12 digits of both hashes, so a changed recording or tab leads to
    // a different name, and a file under the current name can be reused.
    EXPECT_EQ(fs::path(first->toStdString()).filename().string(),
              (id + "-" + entry.audioHash.left(12) + "-" + entry.tabHash->left(12) + ".harmolade").toStdString());
    // An equal path alone would not reveal that the file had been written again under the same
    // name, so the write time is compared as well.
    const auto written = fs::last_write_time(first->toStdString());
    EXPECT_EQ(provider.songFile(id), first);
    EXPECT_EQ(fs::last_write_time(first->toStdString()), written) << "the second request writes nothing";

    writeFile(folderOf(song) / "tab.gp5", "a new tab");
    refresh();
    const auto second = provider.songFile(id);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The outbox holds the new file only: making it also removed the one for the old tab.
    EXPECT_EQ(outboxNames(), std::vector<std::string>{fs::path(second->toStdString()).filename().string()});

    const auto before = outboxNames();
    // An id with a path in front and an id that isn't in the library are both refused, and neither
    // leaves anything in the outbox.
    EXPECT_EQ(provider.songFile("../" + id), std::nullopt);
    EXPECT_EQ(provider.songFile(QString::fromStdString(Uuid::random().toString())), std::nullopt);
    EXPECT_EQ(outboxNames(), before);
}

// Requests from several devices at once, as the engine makes them on its threads: one song file per song
// and change, the same path for every request, and the stems of a many-stem song all in it.
TEST_F(OfferedCatalogueTest, ConcurrentRequestsShareOneSongFilePerChange) {
    const Song song = addSong("Offered");
    // Five stems beside the vocals from addSong() make the six counted below. Each has ten times
    // as many samples as the vocals, so making the file takes longer and the requests have more
    // time to overlap.
    for (const char* stem : {"drums", "bass", "guitar", "piano", "other"})
        writeMonoStem(folderOf(song) / "stems" / (std::string(stem) + ".caf"), std::vector<float>(44100, 0.1f));
    sync();
    refresh();
    Provider& provider = syncer->provider();
    const QString id = QString::fromStdString(song.id.toString());
    const auto askAtOnce = [&] {
        // Sized before the threads start, because each thread keeps a reference to its own element
        // and a growing vector would move them. No lock is needed: no two threads share an
        // element, and the answers are read after the joins.
        std::vector<std::optional<QString>> answers(6);
        std::vector<std::thread> engine;
        for (auto& answer : answers) engine.emplace_back([&provider, &id, &answer] { answer = provider.songFile(id); });
        for (auto& thread : engine) thread.join();
        return answers;
    };

    const auto first = askAtOnce();
    // Six refusals would also be equal to each other, so the first answer has to be a file before
    // the comparison means anything.
    ASSERT_TRUE(first.front());
    for (const auto& answer : first) EXPECT_EQ(answer, first.front());
    // Equal paths could hide several writes to one name; the counter shows that a single request
    // made the file and the others shared it.
    EXPECT_EQ(provider.filesMade(), 1);
    const fs::path unpacked = folder / "unpacked";
    const auto opened = SongBundle::unpack(first.front()->toStdString(), unpacked);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(opened->second.stems.size(), 6u) << "every stem is in the file";

    writeFile(folderOf(song) / "tab.gp5", "a new tab");
    refresh();
    const auto second = askAtOnce();
    ASSERT_TRUE(second.front());
    EXPECT_NE(second.front(), first.front());
    for (const auto& answer : second) EXPECT_EQ(answer, second.front());
    // The counter runs on over both rounds: one file for each version of the tab, not one for each
    // of the twelve requests.
    EXPECT_EQ(provider.filesMade(), 2);
}

TEST_F(OfferedCatalogueTest, ASongFileThatCannotBeWrittenLeavesNothing) {
    const Song song = addSong("Broken", true, false);
    fs::remove_all(folderOf(song) / "stems");
    fs::create_directories(folderOf(song) / "stems");
    // Takes the place of the stem addSong() wrote, while the song stays marked as having its
    // stems.
    writeFile(folderOf(song) / "stems" / "vocals.caf", "not audio");
    sync();
    refresh();
    // The refresh still offers the song: the broken stem comes to light only when the song file is
    // made, and the request then gets no file.
    ASSERT_EQ(catalog().size(), 1);
    EXPECT_EQ(catalog().front().tabHash, std::nullopt);
    EXPECT_EQ(syncer->provider().songFile(QString::fromStdString(song.id.toString())), std::nullopt);
    EXPECT_EQ(outboxNames(), std::vector<std::string>{});
}

TEST_F(OfferedCatalogueTest, EngineThreadsReadTheProviderWhileItIsRefreshed) {
    // All four have stems and so are offered; the even ones also have a tab, so both kinds of
    // entry are read.
    for (int index = 0; index < 4; ++index) addSong("Song " + std::to_string(index), true, index % 2 == 0);
    sync();
    refresh();
    Provider& provider = syncer->provider();
    const auto idsOf = [](const QList<sync::SongEntry>& entries) {
        QStringList ids;
        for (const auto& entry : entries) ids << entry.songId;
        return ids;
    };
    // Every catalogue the provider held, each whole: one more song after each refresh.
    std::vector<QStringList> states = {idsOf(catalog())};
    const QString id = states.front().front();
    const std::optional<QString> file = provider.songFile(id);
    // The last check that can leave the test. Returning once the threads run would destroy
    // joinable threads, and that ends the process.
    ASSERT_TRUE(file.has_value());

    // One for each reader thread. The sets and the flag belong to that thread until it is joined,
    // so they need no lock; rounds is atomic because the main thread watches it meanwhile.
    struct Seen {
        std::set<QStringList> catalogs;
        std::set<std::optional<QString>> files;
        bool allowed = false;
        std::atomic<int> rounds{0};
    };
    std::atomic<bool> done{false};
    // Created at its full size, since the atomic makes Seen impossible to move, and the threads
    // hold references into it.
    std::vector<Seen> seen(4);
    std::vector<std::thread> engine;
    // The capture binds to the element in the vector, which outlives the loop variable it is named
    // after.
    for (Seen& mine : seen)
        engine.emplace_back([&, &mine = mine] {
            while (!done) {
                mine.catalogs.insert(idsOf(provider.catalog()));
                mine.allowed = mine.allowed || provider.isAllowed(QString(64, 'b'));
                mine.files.insert(provider.songFile(id));
                provider.log("line");
                // Counted last, so a counted round has made all of its reads.
                ++mine.rounds;
            }
        });
    // Every reader reads before the first refresh and again after each, however busy the machine: a
    // reader that never ran would prove nothing.
    const auto everyReaderReadsAgain = [&seen] {
        // Waits for two more rounds from each reader, because the one under way may have read
        // before the change. With 7 rounds at the start the wait ends at 9: round 8 may have begun
        // earlier, but round 9 began after the snapshot.
        std::vector<int> before;
        for (const Seen& mine : seen) before.push_back(mine.rounds);
        for (std::size_t i = 0; i < seen.size(); ++i)
            while (seen[i].rounds <= before[i] + 1) std::this_thread::yield();
    };
    everyReaderReadsAgain();
    for (int round = 0; round < 5; ++round) {
        addSong("Added " + std::to_string(round));
        refresh();
        // A reader may see the new catalogue before it is added here. That does no harm, as the
        // comparison waits until the readers have been joined.
        states.push_back(idsOf(catalog()));
        // Takes the readers through a start and a stop as well as a refresh.
        syncer->start();
        syncer->stop();
        everyReaderReadsAgain();
    }
    done = true;
    for (auto& thread : engine) thread.join();
    // Four songs at first and one more in each of five rounds.
    EXPECT_EQ(catalog().size(), 9);
    for (const Seen& mine : seen) {
        // A catalogue read halfway through a change would match none of the six recorded states.
        for (const QStringList& catalogue : mine.catalogs)
            EXPECT_NE(std::find(states.begin(), states.end(), catalogue), states.end())
                << "a catalogue the provider never held: " << catalogue.join(u',').toStdString();
        EXPECT_EQ(mine.files, std::set<std::optional<QString>>{file}) << "the first song is answered, always with its one file";
        EXPECT_FALSE(mine.allowed);
    }
}

}  // namespace
