// The song backup records: keys, tab hashes, what is worth keeping, the quiet period, restoring.

#include <gtest/gtest.h>

#include "app/shell/Backup.h"
#include "app/shell/BackupRecordStore.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/ManualScheduler.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Passes loads and stores on to the settings-file store and counts the stores, so a test can tell
// how many records were written as well as what the last one holds.
class CountingStore : public BackupRecordStore {
public:
    explicit CountingStore(const std::string& file) : settings_(file) {}
    std::optional<QByteArray> load(const std::string& key) override { return settings_.load(key); }
    void store(const QByteArray& bytes, const std::string& key) override {
        ++writes;
        settings_.store(bytes, key);
    }
    int writes = 0;

private:
    SettingsBackupRecordStore settings_;
};

constexpr const char* kTab = "original tab";
constexpr const char* kTabHash = "8b17db7ddbf21736925077d369a33616";  // first 16 bytes of SHA-256("original tab")

class BackupTest : public ::testing::Test, public LibraryFixture {
protected:
    // The library comes first because Backup is built on it. The raw pointer is taken before the
    // store moves into Backup, which owns it from then on, so `store` is valid only while `backup`
    // lives. The ini file lies beside the song root, not in it, so snapshots of the root never
    // include it.
    void SetUp() override {
        openLibrary();
        auto counting = std::make_unique<CountingStore>((root().parent_path() / "backup.ini").string());
        store = counting.get();
        backup = std::make_unique<Backup>(openedLibrary.get(), std::move(counting), scheduler);
        openedLibrary->setBackup(backup.get());
    }

    // A song in the library with the tab file "tab.gp".
    Song addSongWithTab(Song song, const std::string& tab = kTab) {
        // Changes only the by-value copy, so callers must go on with the returned song to have the
        // tab file name. The files are written straight to disk, not through save(), and load()
        // then makes the library pick them up.
        song.tabFileName = "tab.gp";
        const fs::path folder = storeSong(song);
        writeFile(folder / "tab.gp", tab);
        openedLibrary->load();
        return song;
    }

    // Reads through the same key that Backup uses. Nothing stored gives nullopt quietly; bytes
    // that don't decode give nullopt too, but also fail the test.
    std::optional<Backup::Record> keptRecord(const Song& song) {
        const auto bytes = store->load(Backup::key(song));
        if (!bytes) return std::nullopt;
        auto decoded = decodeBackupRecord(bytes->toStdString());
        EXPECT_TRUE(decoded.ok());
        return decoded ? std::optional(*decoded) : std::nullopt;
    }

    // Declared before `backup`, which is built with it, so it is destroyed after it.
    ManualScheduler scheduler;
    CountingStore* store = nullptr;
    std::unique_ptr<Backup> backup;
};

// A record that carries no work yet; the caller adds that. Its tab hash is that of kTab whatever
// tab the song really has, so it matches only songs added with the default tab text.
Backup::Record recordOf(const Song& song) {
    Backup::Record r;
    r.title = song.title;
    r.artist = song.artist;
    r.tabHash = kTabHash;
    r.savedAt = Date{790000000};
    return r;
}

// The two spellings differ in case, in a trailing space, and in a leading tab and a trailing
// no-break space, so trimming has to cover more than ASCII blanks.
TEST(BackupKey, IgnoresCaseAndOuterWhiteSpace) {
    const Song shouted = makeSong("PAPER LANTERNS", "The Tidewaters ");
    const Song quiet = makeSong("\tpaper lanterns\u00a0", "the tidewaters");
    // The literal pins the derivation itself: comparing keys with each other would still pass if
    // the scheme changed, while records stored under the old keys would no longer be found.
    EXPECT_EQ(Backup::key(shouted), "song.0d56112af62988f785027acc");
    EXPECT_EQ(Backup::key(quiet), Backup::key(shouted));
    EXPECT_EQ(Backup::key(makeSong("Paper Lanterns")), "song.6fc4051b6f5b0799f89ff96f");  // "|paper lanterns"
    EXPECT_NE(Backup::key(makeSong("Paper Lanterns", "Other")), Backup::key(shouted));
}

// The hash ties a record to a tab, so it must stay the same when fixed notes are saved over the
// song's tab; otherwise work kept before the fix would stop matching.
TEST_F(BackupTest, TabHashIsOfTheTabAsItWasBeforeFixes) {
    const Song song = addSongWithTab(makeSong("Song"));
    EXPECT_EQ(Backup::tabHash(song, *openedLibrary), kTabHash);
    const auto fixed = awaitResult(openedLibrary->saveFixedTab("fixed notes", song));
    ASSERT_TRUE(fixed.ok());
    EXPECT_EQ(Backup::tabHash(*fixed, *openedLibrary), kTabHash);

    const Song other = addSongWithTab(makeSong("Other"), "another tab");
    EXPECT_NE(Backup::tabHash(other, *openedLibrary), kTabHash);
    // Two ways to have no hash: a song that names no tab file, and one that names a file which was
    // never written.
    EXPECT_FALSE(Backup::tabHash(makeSong("No tab"), *openedLibrary).has_value());
    Song missingFile = makeSong("Missing");
    missingFile.tabFileName = "tab.gp";
    EXPECT_FALSE(Backup::tabHash(missingFile, *openedLibrary).has_value());
}

// Each case puts one kind of work on a fresh song and asks whether a record is made. Points set
// automatically, an automatic offset, an empty list and view settings don't count; a manual
// offset, a point by hand, played bars or a learned date do.
TEST_F(BackupTest, RecordOnlyForWorkWorthKeeping) {
    const auto automatic = SyncPoint::make(1, 1, std::nullopt, true);
    const auto byHand = SyncPoint::make(2, 3, 4);
    struct Case {
        const char* name;
        std::function<void(Song&)> work;
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](Song&) {}, false},
        {"visible tracks only", [](Song& s) { s.visibleTracks = std::vector<int>{1}; }, false},
        {"bar count only", [](Song& s) { s.barCount = 12; }, false},
        {"asked only", [](Song& s) { s.gotItAskedAt = Date{1}; }, false},
        {"automatic points only", [&](Song& s) { s.syncPoints = std::vector<SyncPoint>{automatic}; }, false},
        {"empty tricky sections", [](Song& s) { s.trickySections = std::vector<TrickySection>{}; }, false},
        {"automatic offset", [](Song& s) { s.offsetSource = Song::OffsetSource::automatic; }, false},
        {"manual offset", [](Song& s) { s.offsetSource = Song::OffsetSource::manual; }, true},
        {"one point by hand", [&](Song& s) { s.syncPoints = std::vector<SyncPoint>{automatic, byHand}; }, true},
        {"played bars", [](Song& s) { s.playedBars = std::set<std::int64_t>{9, 3}; }, true},
        {"learned", [](Song& s) { s.learnedAt = Date{5}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song = makeSong(c.name, "Band");
        c.work(song);
        // The work is applied before this call, so song.json holds it too, and every case has a
        // tab; a missing record is then due to the work alone.
        song = addSongWithTab(song);
        const auto made = Backup::record(song, *openedLibrary);
        ASSERT_EQ(made.has_value(), c.kept);
        if (!made) continue;
        EXPECT_EQ(made->tabHash, kTabHash);
        EXPECT_EQ(made->title, song.title);
        EXPECT_EQ(made->artist, "Band");
        if (song.syncPoints) {
            // Automatic points are dropped even when the record is kept: of {automatic, byHand}
            // only byHand remains.
            EXPECT_EQ(made->syncPoints, std::vector<SyncPoint>{byHand});
        }
        if (song.playedBars) {
            // The song's set becomes a list in ascending order, so {9, 3} is recorded as 3, 9.
            EXPECT_EQ(made->playedBars, (std::vector<std::int64_t>{3, 9}));
        }
    }
    // Being learned is worth keeping, as the table shows, but without a tab there is no hash to
    // tie the record to, so none is made.
    Song untabbed = makeSong("No tab");
    untabbed.learnedAt = Date{5};
    EXPECT_FALSE(Backup::record(untabbed, *openedLibrary).has_value());
}

// The saves fall at 0 s, 1 s and 2 s. Each must restart the wait: a timer left from the first save
// would fire at 3 s, inside the 2999 ms step that ends at 4.999 s. The single write comes at 5 s.
TEST_F(BackupTest, SavesWithinTheQuietPeriodWriteOneRecordAfterTheLast) {
    Song song = addSongWithTab(makeSong("Song", "Band"));
    for (int played = 1; played <= 3; ++played) {
        song.playedBars = std::set<std::int64_t>{};
        for (int bar = 1; bar <= played; ++bar) song.playedBars->insert(bar);
        ASSERT_TRUE(openedLibrary->save(song).ok());
        if (played < 3) scheduler.advance(1s);
    }
    scheduler.advance(2999ms);
    EXPECT_EQ(store->writes, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(store->writes, 1);
    const auto kept = keptRecord(song);
    ASSERT_TRUE(kept.has_value());
    // The record holds the state of the last save, bars 1 to 3, not that of the first.
    EXPECT_EQ(kept->playedBars, (std::vector<std::int64_t>{1, 2, 3}));
    scheduler.advance(10s);
    EXPECT_EQ(store->writes, 1);
}

// Restoring treats two groups separately: alignment (offset, its source, sync points, visible
// tracks) and practice (learned date, tricky sections, bar count, played bars). Work the song
// already has in one group keeps that whole group as it is, while the other is still filled in. An
// empty list of sections counts as the song's own, although it isn't enough to make a record.
TEST_F(BackupTest, RestoreBringsBackOnlyWhatTheSongLacks) {
    TrickySection section;
    section.id = Uuid::random();
    section.firstBar = 3;
    section.lastBar = 5;
    const std::vector<SyncPoint> points = {SyncPoint::make(1.5, 2.5, 2)};

    struct Case {
        const char* name;
        std::function<void(Backup::Record&)> kept;
        std::function<void(Song&)> own;
        bool alignment;
        bool practice;
    };
    const auto fullRecord = [&](Backup::Record& r) {
        r.tabOffset = 0.75;
        r.offsetSource = Song::OffsetSource::manual;
        r.syncPoints = points;
        r.visibleTracks = std::vector<int>{1};
        r.trickySections = std::vector<TrickySection>{section};
        r.playedBars = std::vector<std::int64_t>{1, 4};
        r.barCount = 30;
        r.learnedAt = Date{600};
    };
    const Case cases[] = {
        {"song without work", fullRecord, [](Song&) {}, true, true},
        {"song with its own sections", fullRecord,
         [&](Song& s) { s.trickySections = std::vector<TrickySection>{section}; }, true, false},
        {"song with an empty list of sections", fullRecord,
         [](Song& s) { s.trickySections = std::vector<TrickySection>{}; }, true, false},
        {"song with its own manual offset", fullRecord,
         [](Song& s) { s.offsetSource = Song::OffsetSource::manual; }, false, true},
        {"record with an automatic offset and no points",
         [](Backup::Record& r) {
             r.tabOffset = 0.75;
             r.offsetSource = Song::OffsetSource::automatic;
             r.learnedAt = Date{600};
         },
         [](Song&) {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song = makeSong(c.name, "Band");
        c.own(song);
        song = addSongWithTab(song);
        Backup::Record r = recordOf(song);
        c.kept(r);
        // Stored directly under the song's key, so no save and no quiet period is involved.
        backup->store(QByteArray::fromStdString(*json::encodeJson(toJson(r))), Backup::key(song));

        backup->restore(song.id);
        // restore() works by id on the library's copy, so the result has to be read back; the
        // local `song` still shows the state before it.
        const Song after = *openedLibrary->song(song.id);
        if (c.alignment) {
            EXPECT_EQ(after.tabOffset, r.tabOffset);
            EXPECT_EQ(after.offsetSource, r.offsetSource);
            EXPECT_EQ(after.syncPoints, points);
            EXPECT_EQ(after.visibleTracks, r.visibleTracks);
        } else {
            EXPECT_EQ(after.tabOffset, song.tabOffset);
            EXPECT_EQ(after.syncPoints, song.syncPoints);
        }
        if (c.practice) {
            EXPECT_EQ(after.learnedAt, r.learnedAt);
            EXPECT_EQ(after.trickySections, r.trickySections);
            EXPECT_EQ(after.barCount, r.barCount);
            // The record's list is turned back into a set for comparing; where the record has no
            // played bars, the song must have none either.
            const auto bars = r.playedBars ? std::optional(std::set<std::int64_t>(r.playedBars->begin(), r.playedBars->end()))
                                           : std::nullopt;
            EXPECT_EQ(after.playedBars, bars);
        } else {
            EXPECT_EQ(after.trickySections, song.trickySections);
            EXPECT_EQ(after.learnedAt, song.learnedAt);
        }
        EXPECT_EQ(after.title, song.title);
        EXPECT_EQ(after.tabFileName, song.tabFileName);
    }
}

// In the first half the key matches but the tab text doesn't, so the hashes differ and the song
// stays as it was. In the second the tab is right, but the JSON breaks off after "tabHash":.
TEST_F(BackupTest, RestoreNeedsTheSameTabAndAReadableRecord) {
    const Song otherTab = addSongWithTab(makeSong("Song", "Band"), "a different tab");
    Backup::Record r = recordOf(otherTab);
    r.learnedAt = Date{600};
    backup->store(QByteArray::fromStdString(*json::encodeJson(toJson(r))), Backup::key(otherTab));
    const auto before = snapshot(root());
    backup->restore(otherTab.id);
    EXPECT_EQ(openedLibrary->song(otherTab.id), otherTab);

    const Song garbled = addSongWithTab(makeSong("Garbled", "Band"));
    backup->store(QByteArray(R"({"title":"Garbled","tabHash":)"), Backup::key(garbled));
    backup->restore(garbled.id);
    EXPECT_EQ(openedLibrary->song(garbled.id), garbled);
    // The three new entries are the folder itself, its song.json and its tab.gp.
    EXPECT_EQ(snapshot(root()).size(), before.size() + 3);  // only the garbled song's folder was added
}

// The copies have different ids and folders. The record is found because title and artist give the
// same key, and accepted because both have the same tab text.
TEST_F(BackupTest, RestoredWorkIsFoundFromAnotherCopyOfTheSong) {
    Song first = makeSong("Paper Lanterns", "The Tidewaters");
    first.learnedAt = Date{700};
    first.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2)};
    first = addSongWithTab(first);
    ASSERT_TRUE(openedLibrary->save(first).ok());
    scheduler.advance(Backup::kQuietPeriod);
    ASSERT_EQ(store->writes, 1);

    const Song second = addSongWithTab(makeSong("PAPER LANTERNS ", "the tidewaters"));
    backup->restore(second.id);
    const Song after = *openedLibrary->song(second.id);
    EXPECT_EQ(after.learnedAt, first.learnedAt);
    EXPECT_EQ(after.syncPoints, first.syncPoints);
    EXPECT_EQ(after.title, "PAPER LANTERNS");  // trimmed at load, still the same key
}

TEST_F(BackupTest, RecordsOutliveTheStoreObjectAndNothingIsWrittenOnceTheLibraryIsGone) {
    Song song = makeSong("Song", "Band");
    song.learnedAt = Date{700};
    song = addSongWithTab(song);
    ASSERT_TRUE(openedLibrary->save(song).ok());
    scheduler.advance(Backup::kQuietPeriod);
    ASSERT_EQ(store->writes, 1);
    const auto written = store->load(Backup::key(song));
    // A second store on the same file must read the same bytes, which shows that the record is not
    // merely held in memory by the first.
    SettingsBackupRecordStore reopened((root().parent_path() / "backup.ini").string());
    EXPECT_EQ(reopened.load(Backup::key(song)), written);
    EXPECT_FALSE(reopened.load("song.000000000000000000000000").has_value());

    // This save leaves a write waiting, and the library goes before it falls due. Backup and its
    // store live on, so the count can still be read.
    ASSERT_TRUE(openedLibrary->save(song).ok());
    openedLibrary.reset();
    scheduler.advance(Backup::kQuietPeriod);
    EXPECT_EQ(store->writes, 1);
    backup->restore(song.id);  // quiet, not a crash
}

TEST(BackupRecordCoding, CompactAbsentValuesLeftOutUnknownKeysIgnored) {
    Backup::Record r;
    r.title = "Song";
    r.tabHash = kTabHash;
    r.tabOffset = 1.25;
    r.syncPoints = {SyncPoint::make(1, 2)};
    r.savedAt = Date{100.5};
    const auto text = json::encodeJson(toJson(r));
    ASSERT_TRUE(text.ok());
    // Comparing the whole text pins the key order and shows that unset fields, such as artist and
    // offsetSource, are omitted rather than written as null.
    EXPECT_EQ(*text, std::string(R"({"title":"Song","tabHash":")") + kTabHash +
                         R"(","tabOffset":1.25,"syncPoints":[{"audioTime":1.0,"tabTime":2.0}],"savedAt":100.5})");
    json::Json withExtra = json::Json::parse(*text);
    withExtra["unknown"] = 1;
    EXPECT_EQ(*decodeBackupRecord(withExtra.dump()), r);

    // Removes one required key at a time from a record that otherwise decodes.
    for (const char* key : {"title", "tabHash", "tabOffset", "syncPoints", "savedAt"}) {
        json::Json missing = json::Json::parse(*text);
        missing.erase(key);
        EXPECT_FALSE(decodeBackupRecord(missing.dump()).ok()) << key;
    }
    // offsetSource may be absent, as in the text above, but a value that isn't known makes the
    // whole record unreadable.
    json::Json badSource = json::Json::parse(*text);
    badSource["offsetSource"] = "sideways";
    EXPECT_FALSE(decodeBackupRecord(badSource.dump()).ok());
}

}  // namespace
