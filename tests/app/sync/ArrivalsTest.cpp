// Songs arriving from other devices: which catalogue entries are wanted, the thinned-out transfer
// progress, a device's turn against a scripted node (new songs, songs completed, failures), and the
// arrival banner's state.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/LibrarySyncRowModel.h"
#include "app/sync/Progress.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/app/sync/LibrarySyncTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// A peer whose catalogue and song files the test sets. Delivers a file by copying it to the
// destination, reporting half way and the end.
class ScriptedNode final : public sync::SyncNode {
public:
    // Built without an engine handle, so no real node stands behind it and the answers come from
    // the overrides below.
    ScriptedNode() : SyncNode(sync::NoHandle{}) {}

    // Handed out whole at each fetchCatalog. Tests add to it, clear it or change an entry between
    // two turns.
    QList<sync::SongEntry> catalog;
    std::map<QString, fs::path> files;            // song id → song file it sends
    std::map<QString, sync::SyncError> failures;  // song id → how its fetch fails
    std::vector<QString> asked;                   // song ids, in the order fetched
    // Kept after the fetch is over, so that a test can report a fraction that comes too late.
    std::shared_ptr<sync::TransferProgress> lastProgress;

    sync::BridgeResult<void> addPeerAddress(const QString&) override { return {}; }
    QString address() override { return {}; }
    // Like the other answers here, this future is finished when it is returned, so no thread or
    // timer takes part. It holds no connection kind.
    QFuture<std::optional<QString>> connectionKind(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<sync::BridgeResult<QList<sync::SongEntry>>> fetchCatalog(const QString&) override {
        return QtFuture::makeReadyFuture(sync::BridgeResult<QList<sync::SongEntry>>(catalog));
    }
    QFuture<sync::BridgeResult<void>> fetchSong(const QString&, const QString& songId, const QString& dest,
                                               std::shared_ptr<sync::TransferProgress> progress) override {
        // Noted before the outcome is decided, so failed fetches are counted as well.
        asked.push_back(songId);
        lastProgress = progress;
        if (const auto failure = failures.find(songId); failure != failures.end()) {
            writeFile(dest.toStdString() + ".partial", "the first half");  // what the engine resumes from
            return QtFuture::makeReadyFuture(sync::BridgeResult<void>(failure->second));
        }
        // Throws for an entry that has no file; offer fills in the catalogue and the file
        // together.
        const fs::path& file = files.at(songId);
        const auto size = static_cast<std::uint64_t>(fs::file_size(file));
        // Half is a whole-number division: a file of 1001 bytes reports 500 of 1001, then 1001 of
        // 1001 once the copy is in place.
        progress->onProgress(size / 2, size);
        // Without overwriting, the copy would throw if a file were already at the destination.
        fs::copy_file(file, dest.toStdString(), fs::copy_options::overwrite_existing);
        progress->onProgress(size, size);
        return QtFuture::makeReadyFuture(sync::BridgeResult<void>());
    }
    QString nodeId() override { return QStringLiteral("self"); }
    QFuture<void> shutdown() override { return QtFuture::makeReadyFuture(); }
    QFuture<bool> waitUntilOnline(uint32_t) override { return QtFuture::makeReadyFuture(true); }
};

// The three values are the device's id, platform and own name. The tests show that the platform
// decides the labels: a song from "macos" is counted under "Mac" and one from "ios" under
// "iPhone", not under "Studio" or "Pocket".
const SyncDevice kStudioMac{"peer-mac", "macos", "Studio"};
const SyncDevice kPhone{"peer-phone", "ios", "Pocket"};

class ArrivalsTest : public LibrarySyncScene {
protected:
    // Calling it a second time within a test stands for a restart: a new LibrarySync works with
    // the same folders and settings.
    LibrarySync& makeSync() {
        LibrarySync::Options options;
        options.inbox = folder / "SyncInbox";
        options.analytics = &recorded.analytics;
        options.catalog = &reports;
        // Hashes that tell the files apart without the engine: their contents.
        options.hashFile = [](const QString& path) -> std::optional<QString> {
            // A missing file has no hash. Otherwise the hash is "hash:" and the file's text, so a
            // test can write out the expected value, such as "hash:tab of Complete".
            if (!fs::exists(path.toStdString())) return std::nullopt;
            return QString::fromStdString("hash:" + readFile(path.toStdString()));
        };
        return sync(std::move(options));
    }
    // Runs the event loop until the refresh is finished, so the hashes and ids it gathers can be
    // checked on the next line.
    void refresh() {
        auto done = syncer->refreshOffered();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }
    // One whole turn of a device: the catalogue, the fetches of the songs wanted and their
    // installation have ended when this returns.
    void pull(const SyncDevice& device) {
        auto done = syncer->pull(device, node);
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    // A song as another device sends it: a short recording with a length, a tab and one stem.
    static Song sentSong(const std::string& title, const char* id = nullptr) {
        // Gives the song the id passed in, which must be a valid one, or a random one. A test
        // passes an id when the song has to match one already in the library.
        Song song;
        song.id = id ? *Uuid::parse(id) : Uuid::random();
        song.title = title;
        song.artist = "The Band";
        song.audioFileName = "original.m4a";
        song.tabFileName = "tab.gp5";
        song.stemsReady = true;
        song.addedAt = Date::fromUnix(1'700'000'000);
        return song;
    }
    // Offers the song from the scripted node, with its song file.
    sync::SongEntry offer(const Song& song, std::optional<QString> tabHash = QStringLiteral("tab-1")) {
        // The catalogue entry and the file to send go in together under the same id. The hashes
        // are made up, not worked out from the file: "audio-" and the id, which matches no
        // recording in these libraries, and "tab-1" unless the test gives another.
        const QString id = QString::fromStdString(song.id.toString());
        const fs::path file = folder / "sent" / (song.id.toString() + ".harmolade");
        writeSongFile(file, songFileOf(song, {"vocals"}, compressedStem(), guitarProBytes()));
        sync::SongEntry entry{id, QString::fromStdString(song.title), QStringLiteral("The Band"),
                              QStringLiteral("audio-") + id, std::move(tabHash)};
        node->catalog.push_back(entry);
        node->files[id] = file;
        // The caller gets a copy. A test that wants to change what the device offers has to change
        // the entry in the node's catalogue instead.
        return entry;
    }
    void watchArriving() {
        // Keeps the state as it is at each signal. The connection belongs to the present syncer,
        // so this has to be called after makeSync, and again after each new one.
        QObject::connect(syncer.get(), &LibrarySync::arrivingChanged, syncer.get(),
                         [this] { arrivingSeen.push_back(syncer->arriving()); });
    }
    bool inboxIsEmpty() const {
        std::error_code ignored;
        // With an error code, is_empty answers false for a folder that does not exist, so a true
        // result also says that the inbox is there.
        return fs::is_empty(folder / "SyncInbox", ignored);
    }

    RecordingAnalytics recorded{settings};
    RecordingCatalog reports;
    std::shared_ptr<ScriptedNode> node = std::make_shared<ScriptedNode>();
    std::vector<std::optional<LibrarySync::Arriving>> arrivingSeen;
};

TEST_F(ArrivalsTest, WantsFollowsWhatTheLibraryHasHadAndHolds) {
    const Song withoutStems = addSong("Unfinished", false);
    const Song complete = addSong("Complete");
    const Song deleted = addSong("Deleted");
    const Song recordingHere = addSong("Recording here");
    makeSync();
    // The refresh has to come while all four songs are present. It records their ids and hashes,
    // and the removal afterwards leaves one song that is gone but still known.
    refresh();
    ASSERT_TRUE(library().remove(deleted).ok());
    // The test's hash function builds its value from the file's text, so the expected hashes can
    // be spelled out here.
    const QString seenTab = QString::fromStdString("hash:tab of Complete");
    const QString localAudio = QString::fromStdString("hash:recording of Recording here");
    ASSERT_TRUE(syncer->seenTabs().at(QString::fromStdString(complete.id.toString())).count(seenTab));
    ASSERT_TRUE(syncer->localAudio().count(localAudio));

    const auto id = [](const Song& song) { return QString::fromStdString(song.id.toString()); };
    const QString newId = QString::fromStdString(Uuid::random().toString());
    struct Case {
        const char* what;
        sync::SongEntry entry;
        bool wanted;
    };
    // The entry's values are the id, title, artist, recording hash and tab hash. For a song here
    // with stems only an unseen tab counts; for an unknown id the recording must be new as well.
    // The id later names a file in the inbox, so one that is not in the upper-case form the
    // library writes is turned down, even when the same letters in upper case would be wanted.
    const std::vector<Case> cases{
        {"here without stems", {id(withoutStems), "Unfinished", std::nullopt, "a", std::nullopt}, true},
        {"here with stems, no tab offered", {id(complete), "Complete", std::nullopt, "a", std::nullopt}, false},
        {"here with stems, a tab seen here", {id(complete), "Complete", std::nullopt, "a", seenTab}, false},
        {"here with stems, a tab never seen", {id(complete), "Complete", std::nullopt, "a", QString("new tab")}, true},
        {"gone, but known", {id(deleted), "Deleted", std::nullopt, "a", std::nullopt}, false},
        {"new id, recording here", {newId, "Same", std::nullopt, localAudio, std::nullopt}, false},
        {"new", {newId, "New", std::nullopt, "other audio", QString("tab")}, true},
        {"a path for an id", {"../x", "Escape", std::nullopt, "other audio", std::nullopt}, false},
        {"a lower-case id", {newId.toLower(), "Lower", std::nullopt, "other audio", std::nullopt}, false},
        {"an empty id", {QString(), "Empty", std::nullopt, "other audio", std::nullopt}, false},
    };
    for (const Case& each : cases) EXPECT_EQ(syncer->wants(each.entry), each.wanted) << each.what;
}

TEST_F(ArrivalsTest, ProgressPassesOnRisesOfAHundredthAndAlwaysTheEnd) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;  // received, total
        std::vector<double> reported;
    };
    // A rise is measured from the last fraction passed on, starting from 0. So 4 and 9 of 1000 are
    // held back and 11 passes as 0.011. After 0.5, a drop to 0.1 and a rise to 0.505 are held
    // back, but 0.52 passes. From 0.995 to 1.0 is less than a hundredth and passes because it is
    // the end. A total of 0 has no fraction, so nothing is reported.
    const std::vector<Case> cases{
        {"small steps add up", {{4, 1000}, {9, 1000}, {11, 1000}}, {0.011}},
        {"a hundredth and a half", {{5, 1000}, {15, 1000}}, {0.015}},
        {"the end after a near one", {{995, 1000}, {1000, 1000}}, {0.995, 1.0}},
        {"the end alone", {{1000, 1000}}, {1.0}},
        {"nothing to receive", {{0, 0}, {5, 0}}, {}},
        {"a step back", {{500, 1000}, {100, 1000}, {505, 1000}, {520, 1000}}, {0.5, 0.52}},
    };
    for (const Case& each : cases) {
        // Both are new for each case, so no case starts from the fraction another one ended on.
        std::vector<double> reported;
        Progress progress([&](double fraction) { reported.push_back(fraction); });
        for (const auto& [received, total] : each.calls) progress.onProgress(received, total);
        // Exact comparison works: dividing two whole numbers gives the double nearest to the
        // result, which is also what the written decimal stands for.
        EXPECT_EQ(reported, each.reported) << each.what;
    }
}

TEST_F(ArrivalsTest, ANewSongIsInstalledUnderItsIdCountedAndReported) {
    makeSync();
    watchArriving();
    const Song sent = sentSong("Arrived", "0F1E2D3C-4B5A-4968-8776-655443322110");
    offer(sent);
    pull(kStudioMac);

    const auto installed = library().song(sent.id);
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->stemsReady);
    // The song stores the source in lower case, while the banner's counts use the label "Mac".
    EXPECT_EQ(installed->addedFrom, "mac");
    EXPECT_EQ(syncer->arrived(), (QVariantMap{{"Mac", 1}}));
    // The whole list is compared, so a second event for the same song would fail here.
    EXPECT_EQ(recorded.events(), std::vector<std::string>{"song_added"});
    const auto properties = recorded.lastProperties("song_added");
    ASSERT_TRUE(properties);
    EXPECT_EQ(std::get<std::string>(properties->at("source")), "device_sync");
    EXPECT_EQ(std::get<std::string>(properties->at("environment")), "production");
    ASSERT_EQ(reports.recordings.size(), 1u);
    EXPECT_EQ(reports.recordings[0].song.id, sent.id);
    EXPECT_EQ(reports.recordings[0].song.addedFrom, "mac");
    EXPECT_EQ(reports.recordings[0].stems.count("vocals"), 1u);
    ASSERT_TRUE(reports.recordings[0].duration);
    // The length is the recording's real one, about a tenth of a second, measured with some room
    // for how the audio is coded.
    EXPECT_NEAR(*reports.recordings[0].duration, 0.1, 0.05);

    EXPECT_TRUE(syncer->known().count(QString::fromStdString(sent.id.toString())));
    // What is remembered is the hash the other device offered, not one worked out from the
    // installed file. This is what lets the next offer of the same tab be recognised.
    EXPECT_TRUE(syncer->seenTabs().at(QString::fromStdString(sent.id.toString())).count("tab-1"));
    EXPECT_TRUE(inboxIsEmpty());

    // Set at once with nothing received, then the fractions, then cleared.
    spinEvents();
    // How many fractions are seen in between is left open; only the first and the last state are
    // fixed.
    ASSERT_GE(arrivingSeen.size(), 2u);
    EXPECT_EQ(arrivingSeen.front(), (LibrarySync::Arriving{"Mac", "Arrived", 0}));
    EXPECT_EQ(arrivingSeen.back(), std::nullopt);
    EXPECT_FALSE(syncer->arriving());

    // A fraction that comes in after the fetch changes nothing.
    const auto changesBefore = arrivingSeen.size();
    // 10 of 20 would be a rise worth passing on, so only the end of the fetch can be what keeps it
    // from changing the state.
    node->lastProgress->onProgress(10, 20);
    spinEvents();
    EXPECT_EQ(arrivingSeen.size(), changesBefore);
    EXPECT_FALSE(syncer->arriving());

    // Offered again, it is not wanted: it is here, with stems and a tab seen.
    pull(kStudioMac);
    // Still the one request from the first turn.
    EXPECT_EQ(node->asked.size(), 1u);
}

TEST_F(ArrivalsTest, ASongFromAPhoneCountsUnderItsLabel) {
    makeSync();
    offer(sentSong("First"));
    pull(kPhone);
    // The same node now plays the second device, so what the phone offered is taken out before the
    // computer's songs go in.
    node->catalog.clear();
    offer(sentSong("Second"));
    offer(sentSong("Third"));
    pull(kStudioMac);
    // Counts add up for each label across turns: one song from the phone's turn, two from the
    // computer's.
    EXPECT_EQ(syncer->arrived(), (QVariantMap{{"iPhone", 1}, {"Mac", 2}}));
    EXPECT_EQ(recorded.events().size(), 3u);
    EXPECT_EQ(reports.recordings.size(), 3u);
}

TEST_F(ArrivalsTest, ASongHereWithoutStemsIsCompletedWithoutCounting) {
    // The song has the same id as the one sent below but no stems, which is what makes the offer
    // wanted.
    const Song here = addSong("Half done", false, true, "5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D");
    makeSync();
    Song sent = sentSong("Half done", "5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D");
    offer(sent);
    pull(kStudioMac);

    const auto completed = library().song(here.id);
    ASSERT_TRUE(completed);
    EXPECT_TRUE(completed->stemsReady);
    // The arriving file fills in the song that is here; it does not add a second one.
    EXPECT_EQ(library().songs().size(), 1u);
    // The song was in the library before, so it is no new arrival: no count in the banner, no
    // analytics event and no report of its recording.
    EXPECT_TRUE(syncer->arrived().isEmpty());
    EXPECT_TRUE(recorded.events().empty());
    EXPECT_TRUE(reports.recordings.empty());
    EXPECT_FALSE(syncer->arriving());
    EXPECT_TRUE(inboxIsEmpty());
}

// A song that cannot be fetched is passed over and the next is fetched; a device that is gone or that
// no longer lets this one in ends the turn, and the rest waits for a later pass.
TEST_F(ArrivalsTest, AFailedFetchPassesOverTheSongUnlessTheDeviceIsGone) {
    struct Case {
        const char* what;
        sync::SyncError failure;
        bool turnGoesOn;
    };
    const std::vector<Case> cases{
        {"no song file there", sync::SyncError::notFound(), true},
        {"the transfer broke off", sync::SyncError::failed("the song stopped arriving partway"), true},
        {"the device is unreachable", sync::SyncError::unreachable(), false},
        {"the device refuses this one", sync::SyncError::notAllowed(), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // The syncer works on the library, so it goes first, then the library, and only then the
        // folders they used. Each case starts with nothing known, refused or left in the inbox.
        syncer.reset();
        songs.reset();
        fs::remove_all(root());
        fs::create_directories(root());
        fs::remove_all(folder / "SyncInbox");
        node = std::make_shared<ScriptedNode>();
        arrivingSeen.clear();
        makeSync();
        // The failing song is offered first, so the list of requests shows whether the turn went
        // on to the second one.
        const auto failing = offer(sentSong("Failing"));
        const auto next = offer(sentSong("Next"));
        node->failures.emplace(failing.songId, each.failure);
        watchArriving();
        pull(kStudioMac);

        // The first half stays in the inbox after either kind of failure, for a later fetch to
        // resume from.
        EXPECT_TRUE(fs::exists(folder / "SyncInbox" / (failing.songId.toStdString() + ".harmolade.partial")));
        EXPECT_FALSE(syncer->arriving());
        ASSERT_FALSE(arrivingSeen.empty());
        EXPECT_EQ(arrivingSeen.back(), std::nullopt);
        EXPECT_TRUE(syncer->wants(failing)) << "the failed song is wanted again at the next pass";
        // A transfer that fails says nothing about the song file itself, so it is not noted as
        // refused and would not show up in the banner.
        EXPECT_TRUE(syncer->refusedFrom().isEmpty());
        if (each.turnGoesOn) {
            EXPECT_EQ(node->asked, (std::vector<QString>{failing.songId, next.songId}));
            EXPECT_EQ(library().songs().size(), 1u);
            EXPECT_TRUE(library().song(*Uuid::parse(next.songId.toStdString())));
            EXPECT_EQ(syncer->arrived(), (QVariantMap{{"Mac", 1}}));
            // Only a song that was skipped within a turn that went on is counted. A turn that ends
            // early counts none, as the other branch checks.
            EXPECT_EQ(syncer->songsPassedOver(), 1);
        } else {
            EXPECT_EQ(node->asked, std::vector<QString>{failing.songId});
            EXPECT_TRUE(library().songs().empty());
            EXPECT_TRUE(syncer->wants(next));
            EXPECT_EQ(syncer->songsPassedOver(), 0);
        }

        node->failures.clear();
        // With the failures gone, a second turn fetches whatever is still missing: one song where
        // the first turn went on, both where it ended. Either way the library ends up with two.
        pull(kStudioMac);
        EXPECT_EQ(library().songs().size(), 2u);
    }
}

TEST_F(ArrivalsTest, AnInboxThatCannotBeMadeEndsTheTurnBeforeAnyFetch) {
    // A plain file under the inbox's name makes it impossible to create the folder.
    writeFile(folder / "SyncInbox", "a file where the folder should be");
    makeSync();
    offer(sentSong("Never asked"));
    watchArriving();
    pull(kStudioMac);
    EXPECT_TRUE(node->asked.empty());
    // The arriving state was never set, not even for a moment, so the banner would not have
    // flickered.
    EXPECT_TRUE(arrivingSeen.empty());
    EXPECT_TRUE(library().songs().empty());
}

// A song file this library refuses is removed from the inbox and remembered by its recording and tab
// hashes: not fetched again until the other device offers a changed one, and said once in the banner.
TEST_F(ArrivalsTest, ARefusedSongFileIsRemovedAndNotFetchedAgainUntilItChanges) {
    makeSync();
    LibrarySyncRowModel row(*syncer);
    const auto broken = offer(sentSong("Broken"));
    // The file is replaced after the offer, so the entry and its hashes stay the same. The fetch
    // itself succeeds, and it is the installation that turns the file down.
    writeFile(node->files.at(broken.songId), "not a song file at all");
    pull(kStudioMac);

    EXPECT_EQ(node->asked.size(), 1u);
    EXPECT_TRUE(library().songs().empty());
    EXPECT_FALSE(syncer->arriving());
    EXPECT_TRUE(inboxIsEmpty());
    // A refused song must not become a known one: known ids that are not in the library are never
    // wanted, and a repaired file could then not be fetched.
    EXPECT_FALSE(syncer->known().count(broken.songId));
    EXPECT_FALSE(syncer->wants(broken));
    // The refusal is stored for this pair of recording and tab hashes, not for the id alone.
    EXPECT_EQ(syncer->refused().at(broken.songId), LibrarySync::versionOf(broken));
    EXPECT_EQ(syncer->refusedFrom(), QStringList{"Mac"});
    EXPECT_EQ(row.shows(), "arrived");
    EXPECT_EQ(row.arrivedText(), "From your computer: a song couldn't be taken");

    // Another pass asks for nothing and says nothing new; the note goes with the banner.
    row.close();
    // Closing clears the note, but not the refusal: the pull below still asks for nothing.
    EXPECT_EQ(row.shows(), "");
    pull(kStudioMac);
    EXPECT_EQ(node->asked.size(), 1u);
    EXPECT_EQ(row.shows(), "");

    // Remembered across a restart.
    refresh();
    makeSync();
    // The new LibrarySync has fetched nothing yet, so its answer can only come from what the
    // earlier one stored.
    EXPECT_FALSE(syncer->wants(broken));

    // The other device changes its tab: the new file is fetched, installed, and the refusal forgotten.
    writeSongFile(node->files.at(broken.songId), songFileOf(sentSong("Broken", broken.songId.toUtf8().constData()),
                                                             {"vocals"}, compressedStem(), guitarProBytes()));
    // Going from "tab-1" to "tab-2" makes this another version than the refused one, although the
    // recording hash is the same.
    node->catalog.front().tabHash = QStringLiteral("tab-2");
    EXPECT_TRUE(syncer->wants(node->catalog.front()));
    pull(kStudioMac);
    EXPECT_EQ(node->asked.size(), 2u);
    EXPECT_EQ(library().songs().size(), 1u);
    // The successful installation drops the refusal, so nothing about the old version is left
    // behind.
    EXPECT_FALSE(syncer->refused().count(broken.songId));
    EXPECT_TRUE(syncer->refusedFrom().isEmpty());
}

// Another device's update of a song here whose tab is a Guitar Pro zip cut short is refused as a song
// file opened here would be: the song keeps its tab.
TEST_F(ArrivalsTest, AnUpdateWhoseTabIsCutShortLeavesTheSongsTabAsItWas) {
    makeSync();
    const Song sent = sentSong("Tabbed");
    const auto entry = offer(sent);
    pull(kStudioMac);
    ASSERT_TRUE(library().song(sent.id));
    const fs::path songFolder = root() / sent.id.toString();
    const std::string tab = readFile(songFolder / "tab.gp5");
    // Taken after the first installation and compared at the end, so a change to any file the
    // snapshot covers would show, not just one to the tab.
    const auto before = snapshot(songFolder);

    const std::string whole = readFile(fixturesDir() / "guitar-pro" / "practice-song.gp");
    writeSongFile(node->files.at(entry.songId), songFileOf(sent, {"vocals"}, compressedStem(), whole.substr(0, whole.size() / 2)));
    // The song is here with its stems, so only a tab hash not seen before makes it wanted a second
    // time.
    node->catalog.front().tabHash = QStringLiteral("tab-2");
    pull(kStudioMac);
    EXPECT_EQ(node->asked.size(), 2u);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the bytes of two
    // binary files.
    EXPECT_TRUE(readFile(songFolder / "tab.gp5") == tab) << "the song's tab was replaced";
    EXPECT_TRUE(snapshot(songFolder) == before) << "the song's folder changed";
    EXPECT_EQ(syncer->refused().count(entry.songId), 1u);
    EXPECT_TRUE(inboxIsEmpty());
}

TEST_F(ArrivalsTest, TheRecordingIsReportedEvenWhenMarkingWhereItCameFromFails) {
    makeSync();
    const Song sent = sentSong("Unsaved");
    offer(sent);
    // Once the installation has saved the song, its record can no longer be replaced.
    bool blocked = false;
    // Hooks into the library's own signal to act between two steps of one turn: after the song is
    // saved and before its source is written to it.
    QObject::connect(&library(), &SongLibrary::songsChanged, [&] {
        const fs::path record = root() / sent.id.toString() / "song.json";
        // Waits until the song is in the library and its record is a file on disk, and then acts
        // only once, since the signal may come again.
        if (blocked || !library().song(sent.id) || !fs::is_regular_file(record)) return;
        fs::remove(record);
        // The record's place is taken by a folder with something in it, which neither writing a
        // file nor renaming one over it can replace.
        fs::create_directories(record / "in the way");
        blocked = true;
    });
    pull(kStudioMac);

    // Without this the test could pass although the record was never blocked.
    ASSERT_TRUE(blocked);
    ASSERT_EQ(reports.recordings.size(), 1u);
    EXPECT_EQ(reports.recordings[0].song.id, sent.id);
    EXPECT_TRUE(reports.recordings[0].duration);
    // The song is counted as arrived too; only the note of where it came from is lost.
    EXPECT_EQ(syncer->arrived(), (QVariantMap{{"Mac", 1}}));
    EXPECT_FALSE(syncer->arriving());
}

// The banner -------------------------------------------------------------------------------------

TEST_F(ArrivalsTest, TheBannerShowsTheArrivingSongThenTheCountsUntilClosed) {
    makeSync();
    LibrarySyncRowModel row(*syncer);
    int changes = 0;
    // Counts the signals that tell the view to read the row again.
    QObject::connect(&row, &LibrarySyncRowModel::changed, [&] { ++changes; });
    EXPECT_EQ(row.shows(), "");
    EXPECT_EQ(row.arrivedText(), "");

    syncer->setArrived({{"iPhone", 1}, {"Mac", 3}});
    EXPECT_EQ(row.shows(), "arrived");
    EXPECT_EQ(row.arrivedText(), "From your computer: 3 new songs\nFrom your phone: 1 new song");

    // While a song arrives the counts give way to it.
    syncer->setArriving(LibrarySync::Arriving{"Mac", "Blue Train", 0.25});
    EXPECT_EQ(row.shows(), "arriving");
    EXPECT_EQ(row.arrivingText(), "From your computer: Blue Train");
    EXPECT_DOUBLE_EQ(row.fraction(), 0.25);
    // The counts are only held back, not cleared: they come back below as soon as nothing is
    // arriving.
    EXPECT_EQ(row.arrivedText(), "");
    syncer->setArriving(std::nullopt);
    EXPECT_EQ(row.shows(), "arrived");
    EXPECT_EQ(row.arrivingText(), "");

    row.close();
    // Closing the row empties the counts in the syncer itself, which is why the next song starts
    // again from 1.
    EXPECT_TRUE(syncer->arrived().isEmpty());
    EXPECT_EQ(row.shows(), "");
    // One change each for setting the counts, starting an arrival, ending it and closing. More are
    // allowed, since a step may signal twice.
    EXPECT_GE(changes, 4);

    // The next new song starts counting from 1.
    offer(sentSong("After closing"));
    pull(kStudioMac);
    EXPECT_EQ(row.arrivedText(), "From your computer: 1 new song");
    EXPECT_EQ(row.closeSymbol(), "xmark");
    EXPECT_EQ(row.closeLabel(), "Close");
}

TEST(LibrarySyncRowText, CountsPerDeviceInPlainTextOrder) {
    struct Case {
        QVariantMap arrived;
        QString text;
    };
    // "Mac" and "iPhone" have words of their own, while other labels are shown as they are. The
    // label "Studio %2" must come out unchanged: if label and number were filled in one after the
    // other, the number could land in the label's own %2.
    const std::vector<Case> cases{
        {{}, ""},
        {{{"Mac", 1}}, "From your computer: 1 new song"},
        {{{"PC", 2}}, "From your PC: 2 new songs"},
        {{{"iPhone", 1}, {"Mac", 3}}, "From your computer: 3 new songs\nFrom your phone: 1 new song"},
        {{{"Android", 12}, {"Studio %2", 1}}, "From your Android: 12 new songs\nFrom your Studio %2: 1 new song"},
    };
    for (const Case& each : cases) EXPECT_EQ(LibrarySyncRowModel::arrivedText(each.arrived), each.text);

    // Then one line for each device a song couldn't be taken from, in the same order.
    EXPECT_EQ(LibrarySyncRowModel::arrivedText({}, {"iPhone", "Mac"}),
              "From your computer: a song couldn't be taken\nFrom your phone: a song couldn't be taken");
    // The same device can have both lines; the refusal neither replaces the count nor adds to it.
    EXPECT_EQ(LibrarySyncRowModel::arrivedText({{"Mac", 2}}, {"Mac"}),
              "From your computer: 2 new songs\nFrom your computer: a song couldn't be taken");
}

}  // namespace
