// Replacing recordings, listing stems, and attaching, fixing and restoring tabs.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/app/alignment/AwaitFuture.h"
#include "tests/app/shell/HeldLongWork.h"
#include "tests/app/shell/LibraryTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// The test framework builds a new object for each TEST_F, so the library, its folder and the
// recorded catalogue calls start afresh per test. The tests declared with plain TEST make a
// LibraryFixture of their own inside a loop instead, to get a fresh one per case.
class SongLibraryFilesTest : public ::testing::Test, public LibraryFixture {
protected:
    // A prepared song: recording, stems, analysis, words, a fixed tab and practice work.
    Song storePreparedSong() {
        // The returned value is what the test wrote, not what a library holds. Tests store the
        // song before openLibrary(), or call load() afterwards, so that the library lists it.
        Song song = makeSong("Song", "Band");
        song.stemsReady = true;
        song.tabFileName = "tab.gp";
        song.originalTabFileName = "tab.before-fixes.gpx";
        song.tabOffset = 1.5;
        song.youtubeID = "dQw4w9WgXcQ";
        song.videoDuration = 200;
        song.offsetSource = Song::OffsetSource::manual;
        song.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2)};
        // These lists are set but empty, on purpose distinct from an unset optional: a test that
        // expects them gone checks that the optional itself was cleared, which an empty list left
        // in place would fail.
        song.chordFixes = std::vector<ChordFix>{};
        song.wordFixes = std::vector<WordFix>{};
        song.wordsRemoved = true;
        song.trickySections = std::vector<TrickySection>{};
        song.playedBars = std::set<std::int64_t>{1, 2};
        song.barCount = 40;
        song.visibleTracks = std::vector<int>{0};
        song.learnedAt = Date{800000000};
        const fs::path folder = storeSong(song);
        writeFile(folder / "original.mp3", "old recording");
        writeFile(folder / "stems" / "vocals.caf", "vocals");
        writeFile(folder / "analysis.json", "{}");
        writeFile(folder / "words.json", "{}");
        // The tab in use and the kept original have different endings here, so a later check of a
        // "tab.before-fixes" name shows which of the two was kept.
        writeFile(folder / "tab.gp", "fixed tab");
        writeFile(folder / "tab.before-fixes.gpx", "original tab");
        return song;
    }
};

// Replaces the recording three times in one library. The first round starts from the prepared
// song; the later ones start from what the round before left, although the caller keeps passing
// the same old record.
TEST_F(SongLibraryFilesTest, ReplaceAudioSwapsTheRecordingAndDropsWhatDependedOnIt) {
    const Song song = storePreparedSong();
    auto& library = openLibrary();
    // The rounds go from original.mp3 to original.wav, back to original.mp3, then original.mp3
    // over itself. So they cover an upper-case ending that must be lowered, a change of name in
    // both directions, and a new file landing on the name already in use.
    for (const char* name : {"New Take.WAV", "again.mp3", "third.mp3"}) {
        SCOPED_TRACE(name);
        // Each file holds its own name as contents, so reading the recording back tells this
        // round's copy from the one before, even when both are called original.mp3.
        const auto replaced = awaitResult(library.replaceAudio(outsideFile(name, name), song));
        ASSERT_TRUE(replaced.ok()) << replaced.error().message;
        // Wrapping the literal in std::string makes this compare the text; two plain char pointers
        // would be compared by address.
        const std::string expectedName = name == std::string("New Take.WAV") ? "original.wav" : "original.mp3";
        EXPECT_EQ(replaced->audioFileName, expectedName);
        EXPECT_EQ(readFile(folderOf(song) / expectedName), name);
        EXPECT_FALSE(replaced->stemsReady);
        EXPECT_EQ(replaced->tabOffset, 0);
        // All of these were measured against the old recording or chosen for it, so they must be
        // unset rather than carried over to sound they don't fit.
        EXPECT_FALSE(replaced->youtubeID || replaced->videoDuration || replaced->offsetSource ||
                     replaced->syncPoints || replaced->chordFixes || replaced->wordFixes || replaced->wordsRemoved);
        // The song itself stays: title, tab and practice.
        EXPECT_EQ(replaced->title, "Song");
        EXPECT_EQ(replaced->tabFileName, "tab.gp");
        EXPECT_EQ(replaced->playedBars, song.playedBars);
        EXPECT_EQ(library.song(song.id), *replaced);
        const std::vector<std::string> leftOver = {"original.mp3", "original.wav"};
        // A change of ending leaves the old file under another name, where the new copy doesn't
        // overwrite it. For "New Take.WAV" this checks that original.mp3 is gone.
        for (const auto& other : leftOver)
            if (other != expectedName) {
                EXPECT_FALSE(fs::exists(folderOf(song) / other)) << other;
            }
        for (const char* gone : {"stems", "analysis.json", "words.json"})
            EXPECT_FALSE(fs::exists(folderOf(song) / gone)) << gone;
    }
    // The old stems went aside at once and are removed on a worker.
    EXPECT_TRUE(waitUntil([&] { return snapshot(folderOf(song)).size() == 4U; }))
        << "song.json, recording, two tab files, nothing stray";
}

// The copy of the recording waits for a long-work thread: until one is free the main thread answers, the
// song is as it was, and the application may end without losing anything.
TEST_F(SongLibraryFilesTest, ReplaceAudioCopiesTheRecordingOffTheMainThread) {
    const Song song = storePreparedSong();
    // The round that quits comes first because it must leave the song untouched, which gives the
    // second round the same starting folder. The other way round, original.mp3 would already have
    // been replaced.
    for (const bool quits : {true, false}) {
        SCOPED_TRACE(quits ? "the library ends before the copy" : "the copy lands");
        auto& library = openLibrary();
        const Song listed = *library.song(song.id);
        const auto before = snapshot(folderOf(song));
        // The pool is held before the replacement is asked for; taken later, the copy could
        // already have run and the checks below would depend on timing.
        HeldLongWork held;
        QFuture<Result<Song>> replacing = library.replaceAudio(outsideFile("new.wav", "new recording"), song);
        bool answered = false;
        // The queued call runs when the main thread gets back to its event loop. Seeing it run
        // proves that replaceAudio returned and that nothing blocks the loop while the copy is
        // still waiting.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&answered] { answered = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return answered; })) << "the main thread answers while the copy waits";
        EXPECT_FALSE(replacing.isFinished());
        EXPECT_EQ(library.song(song.id), listed);
        EXPECT_EQ(snapshot(folderOf(song)), before);
        if (quits) {
            // The library goes while its copy is still queued, and then the pool is released and
            // drained. The order matters: the copy has to run, or be dropped, with no library left
            // to take its outcome, before the folder is read.
            openedLibrary.reset();
            held.release();
            longWorkPool().waitForDone();
            EXPECT_EQ(readFile(folderOf(song) / "original.mp3"), "old recording");
            EXPECT_EQ(*openLibrary().song(song.id), listed) << "the song opens again as it was";
            continue;
        }
        held.release();
        const auto replaced = awaitResult(replacing);
        ASSERT_TRUE(replaced.ok()) << replaced.error().message;
        EXPECT_EQ(replaced->audioFileName, "original.wav");
        EXPECT_EQ(library.song(song.id), *replaced);
        EXPECT_EQ(readFile(folderOf(song) / "original.wav"), "new recording");
        // Reads the record back from disk as well, since the library's list and the returned song
        // could agree while song.json still held the old values.
        EXPECT_EQ(*decodeSong(readFile(folderOf(song) / "song.json")), *replaced);
    }
}

TEST_F(SongLibraryFilesTest, FailedCopyLeavesTheSongAsItWas) {
    const Song song = storePreparedSong();
    auto& library = openLibrary();
    const auto before = snapshot(folderOf(song));
    const Song listed = *library.song(song.id);
    // The placeholder is written just to learn the folder that outside files go to; missing.mp3 is
    // not created there.
    const fs::path missing = outsideFile("placeholder", "").parent_path() / "missing.mp3";
    // Writing "inner" makes folder.gp a directory with a tab's ending, so the calls below get a
    // source that exists and is named like a tab but can't be copied as a file.
    const fs::path aFolder = outsideFile("folder.gp/inner", "").parent_path();

    // Each source goes through all three ways a file enters a song folder, and the folder and the
    // listed song are compared after each round, so a half-made copy or a changed field shows up.
    for (const auto& source : {missing, aFolder}) {
        SCOPED_TRACE(source.string());
        EXPECT_FALSE(awaitResult(library.replaceAudio(source, song)).ok());
        EXPECT_FALSE(library.installTab(source, listed).ok());
        EXPECT_FALSE(awaitResult(library.attachTab(source, listed, "https://tabs.example/x")).ok());
        EXPECT_EQ(snapshot(folderOf(song)), before);
        EXPECT_EQ(library.song(song.id), listed);
    }
    EXPECT_TRUE(catalog.calls.empty());
}

// A song the library doesn't list is no error: the caller gets its own record back, and no folder
// is made for it under the root.
TEST_F(SongLibraryFilesTest, ReplaceAudioOfAnUnknownSongDoesNothing) {
    auto& library = openLibrary();
    const Song stranger = makeSong("Stranger");
    const auto result = awaitResult(library.replaceAudio(outsideFile("new.mp3", "x"), stranger));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, stranger);
    EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(SongLibraryFilesTest, StemsAreTheLowerCaseCafFiles) {
    const Song song = makeSong("Song");
    const fs::path folder = storeSong(song);
    auto& library = openLibrary();
    EXPECT_TRUE(library.stems(song).empty());

    // Three of these must be passed over: drums.CAF for its upper-case ending, notes.txt for its
    // type, and bass.caf.partial because its last ending is .partial. That leaves vocals.caf,
    // listed under "vocals", the name without its ending.
    for (const char* name : {"vocals.caf", "drums.CAF", "notes.txt", "bass.caf.partial"})
        writeFile(folder / "stems" / name, "x");
    const auto stems = library.stems(song);
    ASSERT_EQ(stems.size(), 1U);
    EXPECT_EQ(stems.at("vocals"), folder / "stems" / "vocals.caf");
}

// Starts from tab.gp holding "fixed tab" and tab.before-fixes.gpx holding "original tab". After
// the attach the folder has tab.gpx with "new tab" and tab.before-fixes.gp with "fixed tab": a
// kept copy takes the ending of the tab it was made from.
TEST_F(SongLibraryFilesTest, AttachTabInstallsItAndStartsAlignmentAndPracticeAfresh) {
    const Song song = storePreparedSong();
    auto& library = openLibrary();
    const auto attached = awaitResult(library.attachTab(outsideFile("Song.GPX", "new tab"), song, "https://tabs.example/song"));
    ASSERT_TRUE(attached.ok()) << attached.error().message;
    EXPECT_EQ(attached->tabFileName, "tab.gpx");
    EXPECT_EQ(readFile(folderOf(song) / "tab.gpx"), "new tab");
    // The tab it replaced, as the user last had it (fixes and all), is kept for "Undo all fixes"
    // until the page has read the new one; the copy from before those fixes goes.
    EXPECT_EQ(attached->originalTabFileName, "tab.before-fixes.gp");
    EXPECT_EQ(readFile(folderOf(song) / "tab.before-fixes.gp"), "fixed tab");
    EXPECT_FALSE(fs::exists(folderOf(song) / "tab.gp"));
    EXPECT_FALSE(fs::exists(folderOf(song) / "tab.before-fixes.gpx"));
    EXPECT_FALSE(attached->visibleTracks || attached->offsetSource || attached->syncPoints ||
                 attached->trickySections || attached->playedBars || attached->barCount || attached->learnedAt ||
                 attached->gotItAskedAt);
    EXPECT_EQ(attached->tabOffset, 0);
    EXPECT_EQ(attached->tabSourceURL, "https://tabs.example/song");
    // The stems come from the recording, which an attach doesn't touch, so they stay ready while
    // everything tied to the old tab's bars is cleared.
    EXPECT_TRUE(attached->stemsReady);
    EXPECT_EQ(library.song(song.id), *attached);
    ASSERT_EQ(catalog.calls.size(), 1U);
    EXPECT_EQ(catalog.calls[0].path, "/v1/catalog/tab");
    // Comparing the whole dumped text, rather than single keys, also fails when the body carries
    // something extra.
    EXPECT_EQ(catalog.calls[0].body.dump(),
              R"({"artist":"Band","title":"Song","url":"https://tabs.example/song"})");

    // Again without a source: the catalogue learns the tab was removed; the same name is replaced.
    const auto again = awaitResult(library.attachTab(outsideFile("other.gpx", "newer tab"), *attached));
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->tabSourceURL.has_value());
    EXPECT_EQ(readFile(folderOf(song) / "tab.gpx"), "newer tab");
    // The incoming tab has the same name as the one in use, so the old bytes must be moved to the
    // kept name before tab.gpx is written. Otherwise the kept copy would hold "newer tab".
    EXPECT_EQ(again->originalTabFileName, "tab.before-fixes.gpx");
    EXPECT_EQ(readFile(folderOf(song) / "tab.before-fixes.gpx"), "new tab");
    EXPECT_FALSE(fs::exists(folderOf(song) / "tab.before-fixes.gp"));
    ASSERT_EQ(catalog.calls.size(), 2U);
    EXPECT_EQ(catalog.calls[1].path, "/v1/catalog/tab-removed");
    EXPECT_EQ(catalog.calls[1].body.dump(), R"({"artist":"Band","title":"Song"})");
}

// Whichever way a tab arrives, the one it replaces stays in the song folder until the notation page
// has read the new one: a tab the page reads lets it go; one it cannot read gives its place back to the
// earlier tab at once, with the alignment and practice it had. After a restart between the replacement
// and the page's word the kept copy is still the song's, for "Undo all fixes"; and a zip cut short
// never replaces anything.
TEST_F(SongLibraryFilesTest, AReplacedTabStaysUntilThePageHasReadTheNewOne) {
    Song song = makeSong("Song", "Band");
    song.tabFileName = "tab.gp";
    // The values set from here on differ from what an attach leaves behind, such as an offset of
    // 1.5 against 0, so a put-back that forgot a field can't pass by chance.
    song.tabOffset = 1.5;
    song.visibleTracks = std::vector<int>{1};
    song.tabSourceURL = "https://tabs.example/earlier";
    // The alignment and practice an attach clears, and a put-back brings back.
    song.offsetSource = Song::OffsetSource::manual;
    song.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2), SyncPoint::make(4.5, 8)};
    song.trickySections = std::vector<TrickySection>{TrickySection{}};
    song.trickySections->back().firstBar = 3;
    song.trickySections->back().lastBar = 5;
    song.trickySections->back().markedAt = Date{800000000};
    song.playedBars = std::set<std::int64_t>{1, 2, 3};
    song.barCount = 24;
    song.learnedAt = Date{800000100};
    song.gotItAskedAt = Date{800000200};
    const fs::path folder = storeSong(song);
    writeFile(folder / "tab.gp", "earlier tab");
    auto& library = openLibrary();
    const Song listed = *library.song(song.id);
    // Counts the files afresh at each call. Two means song.json and one tab, so a count of 2 also
    // rules out a kept copy or a temporary file left behind.
    const auto files = [&] { return snapshot(folder).size(); };

    // Refused under the tab's own name and under another: the earlier tab is back each time.
    for (const char* name : {"cut.gp", "cut.gp5"}) {
        // "cut.gp" takes the earlier tab's own name, tab.gp, so the put-back must overwrite it.
        // "cut.gp5" arrives as tab.gp5, so the put-back must remove that file and bring tab.gp
        // back. The attach itself accepts both; it is the page's verdict that refuses them.
        SCOPED_TRACE(name);
        ASSERT_TRUE(awaitResult(library.attachTab(outsideFile(name, "cut tab"), song)).ok());
        EXPECT_EQ(readFile(folder / *library.song(song.id)->tabFileName), "cut tab");
        EXPECT_EQ(library.song(song.id)->originalTabFileName, "tab.before-fixes.gp");
        EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), "earlier tab");
        EXPECT_EQ(library.song(song.id)->tabOffset, 0);
        EXPECT_FALSE(library.song(song.id)->syncPoints || library.song(song.id)->playedBars);
        // tabChange gives the number of the song's present tab, and tabChecked takes it back along
        // with the verdict, so the two can be matched. The future carries a song when the earlier
        // tab was put back, and nothing otherwise.
        const auto restored = awaitResult(library.tabChecked(song.id, library.tabChange(song.id), false));
        ASSERT_TRUE(restored);
        EXPECT_EQ(*restored, *library.song(song.id));
        EXPECT_EQ(restored->tabFileName, "tab.gp");
        EXPECT_FALSE(restored->originalTabFileName) << "nothing to undo";
        EXPECT_EQ(restored->tabOffset, 1.5);
        EXPECT_EQ(restored->visibleTracks, std::vector<int>{1});
        EXPECT_EQ(restored->tabSourceURL, song.tabSourceURL);
        EXPECT_EQ(restored->offsetSource, song.offsetSource);
        EXPECT_EQ(restored->syncPoints, song.syncPoints);
        EXPECT_EQ(restored->trickySections, song.trickySections);
        EXPECT_EQ(restored->playedBars, song.playedBars);
        EXPECT_EQ(restored->barCount, song.barCount);
        EXPECT_EQ(restored->learnedAt, song.learnedAt);
        EXPECT_EQ(restored->gotItAskedAt, song.gotItAskedAt);
        // The single checks above say which field went wrong; this one covers the fields they
        // don't name.
        EXPECT_EQ(*restored, listed) << "the song as it was before the attach, field by field";
        EXPECT_EQ(readFile(folder / "tab.gp"), "earlier tab");
        EXPECT_EQ(files(), 2U);
    }

    // What the page said of an earlier tab is no word on this one.
    ASSERT_TRUE(awaitResult(library.attachTab(outsideFile("cut.gpx", "cut tab"), song)).ok());
    // A number one lower stands for the tab before this one. Its verdict must be ignored: acting
    // on it would throw out tab.gpx because of what was said about another file.
    EXPECT_FALSE(awaitResult(library.tabChecked(song.id, library.tabChange(song.id) - 1, false)));
    EXPECT_EQ(library.song(song.id)->tabFileName, "tab.gpx");

    // Killed before the page's word: the next start puts nothing back on its own, and the kept copy
    // stays the song's.
    SongLibrary restarted(library.root());
    // A second library on the same root plays the next start: it knows what song.json and the
    // folder say, and nothing of the attach made by the first one.
    EXPECT_EQ(restarted.song(song.id)->tabFileName, "tab.gpx");
    EXPECT_EQ(restarted.song(song.id)->originalTabFileName, "tab.before-fixes.gp");
    // Even with the right number, a refusal puts nothing back here, because this library did not
    // make the replacement. The kept copy stays in the record, where "Undo all fixes" can reach
    // it.
    EXPECT_FALSE(awaitResult(restarted.tabChecked(song.id, restarted.tabChange(song.id), false)));
    EXPECT_EQ(restarted.song(song.id)->originalTabFileName, "tab.before-fixes.gp");
    EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), "earlier tab");

    // Another cut tab after that unreadable one: the readable copy is the one kept, and the one that
    // comes back.
    ASSERT_TRUE(awaitResult(restarted.attachTab(outsideFile("also cut.gp5", "second cut tab"), song)).ok());
    // Before this attach the folder had the refused tab.gpx and the kept "earlier tab". Keeping
    // the replaced tab as usual would have overwritten the last readable copy with "cut tab", so
    // the refused one is dropped instead.
    EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), "earlier tab") << "the readable tab, not the cut one";
    EXPECT_FALSE(fs::exists(folder / "tab.gpx"));
    const auto back = awaitResult(restarted.tabChecked(song.id, restarted.tabChange(song.id), false));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tabFileName, "tab.gp");
    EXPECT_EQ(readFile(folder / "tab.gp"), "earlier tab");
    EXPECT_EQ(files(), 2U);

    // "Undo all fixes" brings the kept copy back too.
    ASSERT_TRUE(awaitResult(restarted.attachTab(outsideFile("third cut.gp5", "third cut tab"), song)).ok());
    // Undo works without a verdict from the page: the new tab has not been reported on at this
    // point, and the kept copy still takes its place back.
    const auto undone = awaitResult(restarted.restoreOriginalTab(song));
    ASSERT_TRUE(undone.ok()) << undone.error().message;
    EXPECT_EQ(undone->tabFileName, "tab.gp");
    EXPECT_EQ(readFile(folder / "tab.gp"), "earlier tab");
    EXPECT_EQ(files(), 2U);

    // A tab the page reads: the copy of the one it replaced goes, from the record and the folder.
    ASSERT_TRUE(awaitResult(restarted.attachTab(outsideFile("good.gpx", "good tab"), song)).ok());
    EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), "earlier tab");
    // An accepted tab also gives an empty result, since no song was put back. The effect has to be
    // read from the library's record and the folder.
    EXPECT_FALSE(awaitResult(restarted.tabChecked(song.id, restarted.tabChange(song.id), true)));
    EXPECT_FALSE(restarted.song(song.id)->originalTabFileName.has_value());
    EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
    EXPECT_EQ(readFile(folder / "tab.gpx"), "good tab");
    EXPECT_EQ(files(), 2U);

    // A zip cut short: refused before the song's record or folder changes.
    const Song now = *restarted.song(song.id);
    // The signature is a literal of its own because a hex escape runs on through any hex digits
    // after it: written together with "Content", \x04C would be read as the single character 0x4C.
    const auto refused =
        awaitResult(restarted.attachTab(outsideFile("cut zip.gp", std::string("PK\x03\x04", 4) + "Content/score.gpif, cut"), now));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "This tab couldn't be read.");
    EXPECT_EQ(*restarted.song(song.id), now);
    EXPECT_EQ(readFile(folder / "tab.gpx"), "good tab");
    EXPECT_EQ(files(), 2U);
    // The first library still lists the song as it was before the second one changed it on disk,
    // so it has to read the records again before it is used further.
    library.load();

    // A song without a tab keeps nothing.
    const Song bare = makeSong("Bare");
    storeSong(bare);
    library.load();
    const auto first = awaitResult(library.attachTab(outsideFile("first.gp", "first tab"), bare));
    ASSERT_TRUE(first.ok());
    // With no earlier tab there is nothing to keep, so neither the record nor the folder, with
    // song.json and the new tab, has a second one.
    EXPECT_FALSE(first->originalTabFileName.has_value());
    EXPECT_EQ(snapshot(folderOf(bare)).size(), 2U);
}

TEST_F(SongLibraryFilesTest, AttachTabToASongWithoutArtistReportsNothing) {
    const Song song = makeSong("Song");
    storeSong(song);
    auto& library = openLibrary();
    // A source link is passed, so the missing artist is what keeps the catalogue from being told.
    ASSERT_TRUE(awaitResult(library.attachTab(outsideFile("t.gp5", "tab"), song, "https://tabs.example/t")).ok());
    EXPECT_TRUE(catalog.calls.empty());
}

TEST_F(SongLibraryFilesTest, AttachTabReportsAFailedSecondSave) {
    const Song song = makeSong("Song", "Band");
    storeSong(song);
    auto& library = openLibrary();
    // Not UTF-8: the record that would carry it cannot be written.
    const auto attached = awaitResult(library.attachTab(outsideFile("t.gp", "tab"), song, std::string("https://x/\xff")));
    EXPECT_FALSE(attached.ok());
    // The link must not stay in the library's list when the record holding it could not be
    // written, and the catalogue must not hear of it either.
    EXPECT_FALSE(library.song(song.id)->tabSourceURL.has_value());
    EXPECT_TRUE(catalog.calls.empty());
}

TEST(SongLibraryFixedTabs, FixingKeepsTheOriginalOnceAndRestoreBringsItBack) {
    struct Case {
        const char* tab;
        const char* kept;
    };
    // The first case changes its ending when fixed, from tab.gpx to tab.gp, so the old file has to
    // go. The second keeps the name tab.gp, so the original must be copied aside before the fix is
    // written over it.
    for (const Case c : {Case{"tab.gpx", "tab.before-fixes.gpx"}, Case{"tab.gp", "tab.before-fixes.gp"}}) {
        SCOPED_TRACE(c.tab);
        LibraryFixture fixture;
        Song song = makeSong("Song");
        song.tabFileName = c.tab;
        const fs::path folder = fixture.storeSong(song);
        writeFile(folder / c.tab, "original tab");
        auto& library = fixture.openLibrary();

        const auto first = awaitResult(library.saveFixedTab("fix 1", song));
        ASSERT_TRUE(first.ok()) << first.error().message;
        EXPECT_EQ(first->tabFileName, "tab.gp");
        EXPECT_EQ(first->originalTabFileName, c.kept);
        EXPECT_EQ(readFile(folder / c.kept), "original tab");
        EXPECT_EQ(readFile(folder / "tab.gp"), "fix 1");
        EXPECT_EQ(fs::exists(folder / "tab.gpx"), false);

        // The library's copy is the one changed, whatever the caller passes.
        const auto second = awaitResult(library.saveFixedTab("fix 2", song));
        ASSERT_TRUE(second.ok());
        // If the second fix kept the tab it replaced, as the first did, the kept file would now
        // hold "fix 1" and the user's original would be lost.
        EXPECT_EQ(second->originalTabFileName, c.kept);
        EXPECT_EQ(readFile(folder / c.kept), "original tab");
        EXPECT_EQ(readFile(folder / "tab.gp"), "fix 2");
        EXPECT_EQ(snapshot(folder).size(), 3U);

        const auto restored = awaitResult(library.restoreOriginalTab(song));
        ASSERT_TRUE(restored.ok()) << restored.error().message;
        EXPECT_EQ(restored->tabFileName, c.tab);
        EXPECT_FALSE(restored->originalTabFileName.has_value());
        EXPECT_EQ(readFile(folder / c.tab), "original tab");
        EXPECT_EQ(snapshot(folder).size(), 2U);  // song.json and the tab
        EXPECT_EQ(library.song(song.id), *restored);
    }
}

// Fixes, their undoing and the put-back of a replaced tab copy and write the tab on a worker: while
// the long-work pool is held the main thread answers and nothing of the song has changed yet; then
// each step lands in the order asked, on the song as the steps before it left it.
TEST_F(SongLibraryFilesTest, TabStepsCopyOffTheMainThreadAndLandInTheOrderAsked) {
    Song song = makeSong("Song", "Band");
    song.tabFileName = "tab.gpx";
    const fs::path folder = storeSong(song);
    writeFile(folder / "tab.gpx", "original tab");
    auto& library = openLibrary();
    // Tells whether the main thread still handles its events: it queues a call on the application
    // and waits for it to run. Used while the pool is held, it shows that the step just asked for
    // doesn't block.
    const auto answers = [] {
        bool answered = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&answered] { answered = true; }, Qt::QueuedConnection);
        return waitUntil([&answered] { return answered; });
    };

    {
        SCOPED_TRACE("fixes and an undo asked for at once");
        const Song listed = *library.song(song.id);
        const auto before = snapshot(folder);
        HeldLongWork held;
        // All four calls pass the same old record, without a fix in it. Each step must therefore
        // work on the library's own song at its turn, or the second fix would take tab.gpx for the
        // tab in use.
        auto first = library.saveFixedTab("fix 1", song);
        auto second = library.saveFixedTab("fix 2", song);
        auto undo = library.restoreOriginalTab(song);
        auto third = library.saveFixedTab("fix 3", song);
        ASSERT_TRUE(answers()) << "the main thread answers while the copies wait";
        EXPECT_FALSE(first.isFinished());
        EXPECT_FALSE(third.isFinished());
        EXPECT_EQ(library.song(song.id), listed);
        EXPECT_EQ(snapshot(folder), before) << "nothing written while the copies wait";
        held.release();

        // The steps before the last are judged by their results alone, because later steps may
        // already have landed while this one is awaited. The files are read after the third fix,
        // when nothing more can change them.
        const auto fixed = awaitResult(first);
        ASSERT_TRUE(fixed.ok()) << fixed.error().message;
        EXPECT_EQ(fixed->originalTabFileName, "tab.before-fixes.gpx");
        const auto fixedAgain = awaitResult(second);
        ASSERT_TRUE(fixedAgain.ok()) << fixedAgain.error().message;
        EXPECT_EQ(fixedAgain->originalTabFileName, "tab.before-fixes.gpx") << "the original is kept once";
        const auto undone = awaitResult(undo);
        ASSERT_TRUE(undone.ok()) << undone.error().message;
        EXPECT_EQ(undone->tabFileName, "tab.gpx") << "the undo came after both fixes";
        EXPECT_FALSE(undone->originalTabFileName);
        const auto last = awaitResult(third);
        ASSERT_TRUE(last.ok()) << last.error().message;
        EXPECT_EQ(last->tabFileName, "tab.gp");
        EXPECT_EQ(last->originalTabFileName, "tab.before-fixes.gpx");
        EXPECT_EQ(readFile(folder / "tab.gp"), "fix 3");
        EXPECT_EQ(readFile(folder / "tab.before-fixes.gpx"), "original tab") << "kept again after the undo";
        EXPECT_EQ(library.song(song.id), *last);
        EXPECT_EQ(*decodeSong(readFile(folder / "song.json")), *last);
        EXPECT_EQ(snapshot(folder).size(), 3U) << "song.json and the two tabs, no hidden copy";
        // Brings tab.gpx back as the one tab, the state the next block starts from.
        ASSERT_TRUE(awaitResult(library.restoreOriginalTab(song)).ok());
    }
    {
        SCOPED_TRACE("the tab changed while the fix's copies were made");
        HeldLongWork held;
        auto fixing = library.saveFixedTab("fix", song);
        ASSERT_TRUE(answers());
        writeFile(folder / "tab.gp5", "another tab");
        // Edits a copy of the library's song while the fix is still queued, so the tab in use when
        // the fix lands, tab.gp5, is not the one it was asked for, tab.gpx.
        Song changed = *library.song(song.id);
        changed.tabFileName = "tab.gp5";
        ASSERT_TRUE(library.save(changed).ok());
        held.release();
        const auto fixed = awaitResult(fixing);
        ASSERT_TRUE(fixed.ok()) << fixed.error().message;
        EXPECT_EQ(fixed->originalTabFileName, "tab.before-fixes.gp5") << "the copies were made again from the new tab";
        EXPECT_EQ(readFile(folder / "tab.before-fixes.gp5"), "another tab");
        EXPECT_EQ(readFile(folder / "tab.gp"), "fix");
        EXPECT_TRUE(waitUntil([&] { return snapshot(folder).size() == 4U; }))
            << "song.json, the fixed tab, its original and the tab of before, no hidden copy";
        // Saving a record with another tab name doesn't touch the old file, so tab.gpx is still
        // there, unused.
        EXPECT_EQ(readFile(folder / "tab.gpx"), "original tab");
        ASSERT_TRUE(awaitResult(library.restoreOriginalTab(song)).ok());
        // Removed by hand, since the song no longer names it; otherwise the count of two files in
        // the next block would be off by one.
        fs::remove(folder / "tab.gpx");
    }
    {
        SCOPED_TRACE("an unreadable tab gives its place back");
        ASSERT_TRUE(awaitResult(library.attachTab(outsideFile("cut.gp", "cut tab"), song)).ok());
        const Song attached = *library.song(song.id);
        const auto before = snapshot(folder);
        HeldLongWork held;
        auto putBack = library.tabChecked(song.id, library.tabChange(song.id), false);
        ASSERT_TRUE(answers());
        EXPECT_FALSE(putBack.isFinished());
        EXPECT_EQ(library.song(song.id), attached);
        EXPECT_EQ(snapshot(folder), before);
        held.release();
        const auto back = awaitResult(putBack);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->tabFileName, "tab.gp5");
        EXPECT_EQ(readFile(folder / "tab.gp5"), "another tab");
        EXPECT_EQ(library.song(song.id), *back);
        EXPECT_EQ(snapshot(folder).size(), 2U);
    }
    {
        SCOPED_TRACE("the song was removed while the fix's copies were made");
        HeldLongWork held;
        auto fixing = library.saveFixedTab("fix", song);
        ASSERT_TRUE(answers());
        // The removal doesn't wait for the queued fix, so the fix later finds no song. Its result
        // is left open; what counts is that it doesn't create the folder again.
        ASSERT_TRUE(library.remove(song).ok());
        held.release();
        (void)awaitResult(fixing);
        EXPECT_FALSE(library.song(song.id));
        EXPECT_FALSE(fs::exists(folder)) << "nothing written where the song was";
    }
}

TEST_F(SongLibraryFilesTest, FixAndRestoreWithoutATabChangeNothing) {
    const Song song = makeSong("Song");
    storeSong(song);
    auto& library = openLibrary();
    const auto before = snapshot(root());
    // Without a tab both steps succeed and hand back the song as it was. The snapshot is of the
    // whole root, so a file written beside the song folder would be noticed too.
    EXPECT_EQ(*awaitResult(library.saveFixedTab("bytes", song)), song);
    EXPECT_EQ(*awaitResult(library.restoreOriginalTab(song)), song);
    EXPECT_EQ(snapshot(root()), before);
}

TEST_F(SongLibraryFilesTest, NamesOutsideTheFolderAreNeverUsedAsPaths) {
    writeFile(root() / "victim.gp", "keep me");
    Song song = makeSong("Song");
    // From the song's folder this path leads to root/victim.gp, the file written above, so using
    // the name unchecked would overwrite or move it.
    song.tabFileName = "../victim.gp";
    const fs::path folder = storeSong(song);
    auto& library = openLibrary();
    ASSERT_FALSE(library.song(song.id).has_value());

    // The library does not list this song, so the bad name reaches it through the caller's record
    // instead, and each of the three ways to write a tab has to refuse it.
    EXPECT_FALSE(awaitResult(library.saveFixedTab("overwrite", song)).ok());
    EXPECT_FALSE(library.installTab(outsideFile("t.gp", "tab"), song).ok());
    EXPECT_FALSE(awaitResult(library.attachTab(outsideFile("t.gp", "tab"), song)).ok());
    EXPECT_EQ(readFile(root() / "victim.gp"), "keep me");
    EXPECT_EQ(snapshot(folder).size(), 1U);
}

// The song folder with its record replaced by a folder, so every save fails.
void blockSaves(const fs::path& folder) {
    // The file has to go first, because a folder can't be made under a name that is taken. The
    // entry inside then keeps the folder from being removed as an empty one.
    fs::remove(folder / "song.json");
    writeFile(folder / "song.json" / "blocker", "");
}

TEST(SongLibraryFixedTabs, AFailedSaveLeavesTheTabFilesAsTheyWere) {
    for (const char* tab : {"tab.gp", "tab.gpx"}) {
        SCOPED_TRACE(tab);
        LibraryFixture fixture;
        Song song = makeSong("Song");
        song.tabFileName = tab;
        const fs::path folder = fixture.storeSong(song);
        writeFile(folder / tab, "original tab");
        auto& library = fixture.openLibrary();

        blockSaves(folder);
        // Taken after the saves are blocked, so the blocking folder is part of the expected state
        // and differences come from the failed fix alone.
        const auto unfixed = snapshot(folder);
        EXPECT_FALSE(awaitResult(library.saveFixedTab("fix 1", song)).ok());
        EXPECT_EQ(snapshot(folder), unfixed);

        // Unblocks the record so that one fix can succeed. The saves are then blocked again to
        // make the undo fail from a folder holding both the fix and the kept original.
        fs::remove_all(folder / "song.json");
        ASSERT_TRUE(library.save(song).ok());
        ASSERT_TRUE(awaitResult(library.saveFixedTab("fix 1", song)).ok());
        blockSaves(folder);
        const auto fixed = snapshot(folder);
        EXPECT_FALSE(awaitResult(library.restoreOriginalTab(song)).ok());
        EXPECT_EQ(snapshot(folder), fixed);
    }
}

TEST(SongLibraryFailedSaves, ReplacingTheRecordingOrTheTabLeavesTheFolderAsItWas) {
    struct Case {
        const char* incoming;
        bool tab;
    };
    // New names and the names already in use (then the record goes before the file).
    for (const Case c : {Case{"new.wav", false}, Case{"new.mp3", false}, Case{"new.gpx", true}, Case{"new.gp", true}}) {
        SCOPED_TRACE(c.incoming);
        LibraryFixture fixture;
        Song song = makeSong("Song", "Band");
        song.tabFileName = "tab.gp";
        song.stemsReady = true;
        const fs::path folder = fixture.storeSong(song);
        writeFile(folder / "original.mp3", "old recording");
        writeFile(folder / "tab.gp", "old tab");
        writeFile(folder / "stems" / "vocals.caf", "vocals");
        auto& library = fixture.openLibrary();
        const auto source = fixture.outsideFile(c.incoming, "new file");

        blockSaves(folder);
        const auto before = snapshot(folder);
        // Both calls give the same kind of result, so one check serves the recording and the tab
        // cases. With a name already in use the old file is at risk as well, and the snapshot
        // compares its contents too.
        EXPECT_FALSE((c.tab ? awaitResult(library.attachTab(source, song)) : awaitResult(library.replaceAudio(source, song))).ok());
        ASSERT_TRUE(settleLongWork()) << "a recording's copy goes on a worker";
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_TRUE(fixture.catalog.calls.empty());
    }
}

// A recording swap that fails after the copy: the copy (a long recording's is hundreds of megabytes)
// leaves its name at once and its blocks go on a worker, so the main thread does not wait for them.
TEST(SongLibraryFailedSaves, AFailedRecordingSwapDropsTheCopyOnAWorker) {
    for (const char* incoming : {"new.wav", "new.mp3"}) {  // a new name, and the name in use
        SCOPED_TRACE(incoming);
        LibraryFixture fixture;
        Song song = makeSong("Song", "Band");
        const fs::path folder = fixture.storeSong(song);
        writeFile(folder / "original.mp3", "old recording");
        auto& library = fixture.openLibrary();
        const auto source = fixture.outsideFile(incoming, "new recording");
        blockSaves(folder);
        const auto before = snapshot(folder);

        QFuture<Result<Song>> replacing = library.replaceAudio(source, song);
        // The copy ends on the worker; its outcome waits in the main thread's queue while the pool is held.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Sleeping here doesn't turn the event loop, so the finished copy can't be taken up yet.
        // That leaves room to hold the pool between the copy and the failing save; held earlier,
        // the copy itself could not have run.
        while (longWorkPool().activeThreadCount() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        HeldLongWork held;
        EXPECT_FALSE(awaitResult(replacing).ok());
        const auto now = snapshot(folder);
        EXPECT_EQ(now.size(), before.size() + 1) << "the copy waits for the pool under a hidden name";
        // The rest of the hidden name varies, so the entry is found by its prefix and by its
        // contents, which show that it is the dropped copy.
        EXPECT_TRUE(std::any_of(now.begin(), now.end(), [](const auto& file) {
            return file.first.starts_with(".incoming-") && file.second == "new recording";
        }));
        EXPECT_EQ(readFile(folder / "original.mp3"), "old recording");
        held.release();
        ASSERT_TRUE(settleLongWork());
        // Once the pool is free the hidden copy goes, and the folder is the same as before the
        // swap was tried.
        EXPECT_EQ(snapshot(folder), before);
    }
}

}  // namespace
