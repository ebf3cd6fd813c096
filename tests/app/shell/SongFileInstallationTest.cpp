// Installing song files: new songs, updates of songs already in the library, and files that must
// leave the library as it was.

#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include <QFuture>

#include "app/shell/SongFileMerge.h"
#include "core/audio/StemFile.h"
#include "shared/AppPaths.h"
#include "shared/TrashCopy.h"
#include "shared/songfile/SongBundle.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

fs::path songImports() { return *paths::privateTemporaryFolder() / "SongImports"; }

// A folder that was never created counts as empty, so an import may either clear its working
// folder or remove it.
bool isEmptyFolder(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// Hidden names the installation stages files under, anywhere in the library.
std::vector<std::string> stagedLeftovers(const fs::path& root) {
    std::vector<std::string> found;
    // rfind() with position 0 tests only the start of the name. The walk is recursive, so names
    // staged inside a song's own folder or its stems folder are found too, whether they are files
    // or folders.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().rfind(".incoming-", 0) == 0) found.push_back(entry.path().string());
    return found;
}

// The contents of every file in the trash, by the name it is shown under.
std::multimap<std::string, std::string> trashedFiles() {
    std::multimap<std::string, std::string> found;
    std::error_code ec;
    // When nothing has been trashed the folder doesn't exist; the error code form then skips the
    // loop and gives an empty map instead of throwing.
    for (fs::directory_iterator it(trash::homeTrash() / "files", ec), end; !ec && it != end; it.increment(ec))
        found.emplace(it->path().filename().string(), readFile(it->path()));
    return found;
}

// The result starts as an error, so an import that never finishes, or finishes without a result,
// reads as failed. Titles and progress are kept in the order reported, so tests can compare the
// whole sequence and not just the last value.
struct Installed {
    Result<Song> result = makeError("test", "not finished");
    std::vector<std::string> titles;
    std::vector<double> progress;
};

class SongFileInstallationTest : public ::testing::Test, public LibraryFixture {
protected:
    // The trash is the temporary home's, shared by the tests of this program.
    SongFileInstallationTest() { fs::remove_all(trash::homeTrash()); }

    // Runs one import to its end on the event loop. The two callbacks write into the local record
    // by reference, so the import must be over, with its queued reports delivered, before this
    // returns.
    Installed install(const fs::path& file) {
        Installed installed;
        QFuture<Result<Song>> future = library().importSongFile(
            file, [&](const std::string& title) { installed.titles.push_back(title); },
            [&](double fraction) { installed.progress.push_back(fraction); });
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(20)));
        spinEvents();  // late progress reports would land here
        // A canceled future is finished too but holds no result to read, so the result is taken
        // only when there is exactly one.
        if (future.isFinished() && future.resultCount() == 1) installed.result = future.result();
        return installed;
    }

    // Opens the library on first use, so a test can put songs on disk before anything reads them.
    // Tests that need the disk state captured after opening call this once before their snapshot.
    SongLibrary& library() { return openedLibrary ? *openedLibrary : openLibrary(); }

    // The file is written to a temporary folder of its own, apart from the library root, so it
    // never shows up in a snapshot of the library.
    fs::path songFile(const std::string& name, const SongFileParts& parts) {
        const fs::path file = files_ / name;
        writeSongFile(file, parts);
        return file;
    }

    // A song already in the library, with a recording, a tab, stems, analysis and words.
    Song storeExisting(Song song) {
        // The contents are short texts rather than real media, each different, so a later
        // comparison shows which file ended up where. They also couldn't pass as a new recording
        // or tab, which matters to tests that send the same bytes back.
        const fs::path folder = storeSong(song);
        writeFile(folder / song.audioFileName, "old recording");
        if (song.tabFileName) writeFile(folder / *song.tabFileName, "old tab");
        if (song.originalTabFileName) writeFile(folder / *song.originalTabFileName, "tab before fixes");
        // No song file in these tests brings a stem called "other", so its absence after an update
        // shows that the stems were replaced as a set and not merged.
        writeFile(folder / "stems" / "other.caf", "old stem");
        writeFile(folder / "analysis.json", "{\"analysis\": 1}");
        writeFile(folder / "words.json", "{\"words\": 1}");
        return song;
    }

    static Song incomingSong() {
        Song song = makeSong("Incoming", "Band");
        song.tabFileName = "tab.gp";
        return song;
    }

    TemporaryFolder files_;
};

TEST_F(SongFileInstallationTest, ANewSongTakesTheManifestsIdAndDecodesItsStemsInNameOrder) {
    Song recorded = incomingSong();
    // These fields must not be taken over as the record has them. The stems do arrive, so
    // stemsReady ends up true, while the mark of a manual offset and the name of a kept tab are
    // cleared in the installed song.
    recorded.stemsReady = false;
    recorded.offsetSource = Song::OffsetSource::manual;
    recorded.originalTabFileName = "tab.before-fixes.gp";
    const std::string recording = playableRecording();
    const std::string tab = guitarProBytes("tab of the file");
    SongFileParts parts = songFileOf(recorded, {"vocals", "bass", "drums"}, recording, tab);
    const Uuid manifestID = Uuid::random();
    // The manifest gets an id different from the record's. The song, its library entry and its
    // folder must all use the manifest's id, and no folder may appear under the record's.
    parts.manifest = manifestText(manifestID, {"vocals", "bass", "drums"});
    const fs::path file = songFile("song.harmolade", parts);

    const Installed installed = install(file);
    ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
    EXPECT_EQ(installed.titles, std::vector<std::string>{"Incoming"});
    // One report follows each of the three stems. The comparison is exact, so the fractions must
    // be plain divisions of the stems done by the total, not a running sum of thirds.
    EXPECT_EQ(installed.progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));

    const Song& song = *installed.result;
    EXPECT_EQ(song.id, manifestID);
    EXPECT_TRUE(song.stemsReady);
    EXPECT_FALSE(song.offsetSource);
    EXPECT_FALSE(song.originalTabFileName) << "the file carries no tab from before the fixes";
    ASSERT_TRUE(library().song(manifestID));
    EXPECT_EQ(*library().song(manifestID), song);
    EXPECT_FALSE(fs::exists(root() / recorded.id.toString()));

    const fs::path folder = root() / manifestID.toString();
    EXPECT_EQ(readFile(folder / "original.mp3"), recording);
    EXPECT_EQ(readFile(folder / "tab.gp"), tab);
    const auto stems = library().stems(song);
    // The count is asserted, not just expected, because at() further down throws for a stem that
    // is missing.
    ASSERT_EQ(stems.size(), 3u);
    for (const auto& [name, path] : stems) {
        auto reader = StemFileReader::open(path);
        ASSERT_TRUE(reader.ok()) << name;
        EXPECT_GT(reader->frameCount(), 0) << name;
    }
    // One at a time, bass first, vocals last.
    EXPECT_LT(fs::last_write_time(stems.at("bass")), fs::last_write_time(stems.at("drums")));
    // The comparisons are strict, so each stem must have a later write time than the one before
    // it. The manifest text was made with vocals first, so following that order, or writing the
    // stems at the same moment, would fail.
    EXPECT_LT(fs::last_write_time(stems.at("drums")), fs::last_write_time(stems.at("vocals")));

    EXPECT_TRUE(isEmptyFolder(songImports()));
    EXPECT_TRUE(stagedLeftovers(root()).empty());
}

TEST_F(SongFileInstallationTest, ASongFileWithoutStemsInstallsAnEmptyStemsFolder) {
    Song recorded = incomingSong();
    recorded.tabFileName.reset();
    const Installed installed = install(songFile("no-stems.harmolade", songFileOf(recorded, {}, playableRecording())));
    ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
    // With no stems there is nothing to count, so no progress is reported at all, not even a final
    // 1.0. The song still counts as having its stems ready, and its folder has the empty stems
    // folder.
    EXPECT_TRUE(installed.progress.empty());
    EXPECT_TRUE(installed.result->stemsReady);
    EXPECT_FALSE(installed.result->tabFileName);
    const fs::path folder = folderOf(*installed.result);
    EXPECT_TRUE(fs::is_directory(folder / "stems"));
    EXPECT_TRUE(fs::is_empty(folder / "stems"));
}

// Every one of these files is refused, and neither the library nor the temporary folder keeps
// anything of it: also not when the song is already in the library.
TEST_F(SongFileInstallationTest, HostileAndBrokenFilesLeaveTheLibraryAsItWas) {
    Song existing = makeSong("Kept", "Band");
    existing.tabFileName = "tab.gp";
    existing.originalTabFileName = "tab.before-fixes.gp";
    storeExisting(existing);
    // The library is opened before the snapshot, so anything that opening it writes is already
    // part of the state each case is compared with.
    library();
    const auto before = snapshot(root());

    struct Case {
        std::string name;
        SongFileParts parts;
        std::string message;  // empty: any error
    };
    std::vector<Case> cases;
    const std::string unusable = "The song file's record names a recording or tab that can't be used.";
    // Builds a case around the names in the record, from a new song or from the one given as base.
    // The expected message is the one about unusable names unless another is passed.
    auto withNames = [&](const std::string& name, const std::string& recording, std::optional<std::string> tab,
                         bool shipFiles = true, const Song* base = nullptr, std::optional<std::string> message = {}) {
        Song song = base ? *base : incomingSong();
        song.audioFileName = recording;
        song.tabFileName = std::move(tab);
        // The recording is plain text that couldn't be played. Getting the message about names
        // therefore also shows that the names are checked before the recording's contents are.
        SongFileParts parts = songFileOf(song, {"vocals"}, "recording");
        // With the files left out, a bad name must still be refused as a bad name and not as a
        // missing file. The reverse case is the ordinary name original.mp3, whose absence is
        // reported as missing.
        if (!shipFiles) {
            parts.files.erase(recording);
            if (song.tabFileName) parts.files.erase(*song.tabFileName);
        }
        cases.push_back({name, parts, message.value_or(unusable)});
    };
    withNames("recording named song.json", "song.json", "tab.gp", false);
    withNames("recording named stems", "stems", "tab.gp", false);
    withNames("recording climbing out", "../x", "tab.gp", false);
    withNames("recording in a folder", "a/b.mp3", "tab.gp", false);
    withNames("hidden recording", ".original.mp3", "tab.gp", false);
    withNames("empty recording name", "", std::nullopt, false);
    withNames("recording equal to the tab", "same.gp", "same.gp");
    withNames("tab named analysis.json", "original.mp3", "analysis.json", false);
    withNames("recording not in the file", "original.mp3", "tab.gp", false, nullptr, "The song file is missing original.mp3.");
    {
        Song song = incomingSong();
        SongFileParts parts = songFileOf(song, {"vocals"}, "recording");
        parts.files.erase("tab.gp");
        cases.push_back({"tab not in the file", parts, "The song file is missing tab.gp."});
    }
    // Over the song in the library, the recording must not land on its tab or kept tab.
    withNames("recording on the song's tab", "tab.gp", std::nullopt, true, &existing);
    // The incoming tab has a name of its own here, so the only clash is between the recording and
    // the tab kept from before the user's fixes.
    withNames("recording on the song's kept tab", "tab.before-fixes.gp", "tab2.gp", true, &existing);
    for (const std::string& stem : {std::string(".x"), std::string(""), std::string("a/b"), std::string("..")}) {
        SongFileParts parts = songFileOf(incomingSong(), {}, "recording");
        parts.manifest = manifestText(Uuid::random(), std::map<std::string, std::string>{{"bass", "stems/bass.m4a"}, {stem, "stems/x.m4a"}});
        // Both stem files are put into the archive, so it is the stem's name that gets it refused:
        // hidden, empty, with a folder in it, or the parent folder. The refusal uses the same
        // words as for a file that isn't there.
        parts.files["stems/bass.m4a"] = compressedStem();
        parts.files["stems/x.m4a"] = compressedStem();
        cases.push_back({"stem named \"" + stem + "\"", parts, "The song file is missing stems/x.m4a."});
    }
    {
        SongFileParts parts = songFileOf(incomingSong(), {"bass", "vocals"}, "recording");
        parts.files["stems/vocals.m4a"] = "not audio at all";
        cases.push_back({"a stem that does not decode", parts, ""});
    }
    {
        SongFileParts parts = songFileOf(existing, {"vocals"}, "recording");
        parts.files["stems/vocals.m4a"] = "not audio at all";
        cases.push_back({"an update whose stem does not decode", parts, ""});
    }
    {
        SongFileParts parts = songFileOf(incomingSong(), {"vocals"}, "recording");
        // The last argument is the format number. The refusal speaks of the format although the
        // recording in this file is unplayable text too, so the format has to be checked first.
        parts.manifest = manifestText(Uuid::random(), {"vocals"}, 2);
        cases.push_back({"a newer format", parts, "This song file needs a newer Harmolade (format 2)."});
    }
    {
        SongFileParts parts = songFileOf(incomingSong(), {"vocals"}, "recording");
        parts.record = "{\"title\": \"no id, no recording\"}";
        cases.push_back({"a record that is not a song", parts, ""});
    }
    {
        SongFileParts parts = songFileOf(incomingSong(), {"vocals"}, "recording");
        parts.record.reset();
        cases.push_back({"no record", parts, ""});
    }

    // Over the song in the library, what would replace its recording must play and its tab must be one.
    const std::string notPlayable = "The song file's recording can't be played, so the song keeps the recording it has.";
    const std::string notATab = "The song file's tab isn't a Guitar Pro file, so the song keeps the tab it has.";
    std::string noise(3000, '\0');
    // The noise comes from a formula and not from a random source, so each run tests the same
    // bytes. It starts 13, 151, 38: each step adds 7919, which is 138 modulo 251.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    // Each update pairs one bad part with one good part, so the message tells which of the two was
    // refused. An update with both parts bad would leave that open.
    for (const auto& [name, recording, tab, message] : std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"an update with an empty recording", "", guitarProBytes("new"), notPlayable},
             {"an update whose recording is noise", noise, guitarProBytes("new"), notPlayable},
             {"an update whose tab is noise", playableRecording(), noise, notATab},
             {"an update whose tab is empty", playableRecording(), "", notATab}}) {
        cases.push_back({name, songFileOf(existing, {"vocals"}, recording, tab), message});
    }

    // The cases share one open library and one snapshot. That works because each must leave
    // everything as it was, which is also why a file that installs after all ends the test at
    // once: the cases after it would be compared with a changed library.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Installed installed = install(songFile("hostile.harmolade", c.parts));
        ASSERT_FALSE(installed.result.ok());
        if (!c.message.empty()) {
            EXPECT_EQ(installed.result.error().message, c.message);
        }
        EXPECT_EQ(snapshot(root()), before);
        EXPECT_TRUE(isEmptyFolder(songImports()));
        EXPECT_EQ(trashedFiles().size(), 0U);
    }

    // A truncated file: the archive itself cannot be read.
    const fs::path good = songFile("good.harmolade", songFileOf(incomingSong(), {"vocals"}, "recording"));
    const std::string bytes = readFile(good);
    writeFile(files_ / "truncated.harmolade", bytes.substr(0, bytes.size() / 2));
    const Installed truncated = install(files_ / "truncated.harmolade");
    ASSERT_FALSE(truncated.result.ok());
    // The title is reported only once the song's record has been read, and this file fails before
    // that.
    EXPECT_TRUE(truncated.titles.empty());
    EXPECT_EQ(snapshot(root()), before);
    EXPECT_TRUE(isEmptyFolder(songImports()));
}

TEST_F(SongFileInstallationTest, AFolderOfTheSameIdThatDoesNotLoadIsNeitherUsedNorRemoved) {
    const Song song = incomingSong();
    // The folder carries the song's id, but its record can't be parsed. The recording in it may
    // still matter to the user, so an import of the same id must neither build on this folder nor
    // clear it away.
    writeFile(folderOf(song) / "original.mp3", "a recording without a readable record");
    writeFile(folderOf(song) / "song.json", "{broken");
    library();
    const auto before = snapshot(root());
    const Installed installed = install(songFile("song.harmolade", songFileOf(song, {"vocals"}, "recording")));
    ASSERT_FALSE(installed.result.ok());
    EXPECT_EQ(snapshot(root()), before);
    EXPECT_TRUE(stagedLeftovers(root()).empty());

    // An empty folder left at the name is no obstacle.
    fs::remove_all(folderOf(song));
    // The same id installs once the folder has nothing in it, so it is the contents that block the
    // name and not the folder's mere existence.
    fs::create_directories(folderOf(song));
    const Installed again = install(songFile("song.harmolade", songFileOf(song, {"vocals"}, playableRecording())));
    ASSERT_TRUE(again.result.ok()) << again.result.error().message;
}

// A song already in the library: prepared, aligned, practised, with analysis and words.
Song preparedExisting() {
    // Fills the groups of fields that an update treats differently: alignment (offset, its source,
    // sync points), practice (played bars, learned date) and origin. The values differ from what a
    // reset leaves, for instance an offset of 2.5 against 0, so a test can see which groups
    // survived.
    Song song = makeSong("Old Title", "Old Artist");
    song.tabFileName = "tab.gp";
    song.stemsReady = true;
    song.tabOffset = 2.5;
    song.offsetSource = Song::OffsetSource::manual;
    song.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2)};
    song.visibleTracks = std::vector<int>{1};
    song.trickySections = std::vector<TrickySection>{};
    song.playedBars = std::set<std::int64_t>{1, 2, 3};
    song.barCount = 32;
    song.learnedAt = Date{800000000};
    song.gotItAskedAt = Date{800000001};
    song.addedFrom = "file";
    song.tabSourceURL = "https://tabs.example/a";
    return song;
}

// The file brings the song's own recording (under another name), so everything made from it stays.
TEST_F(SongFileInstallationTest, AnExistingSongKeepsItsWorkAndTakesANewTabOnlyWhenItDiffers) {
    struct Case {
        const char* name;
        std::optional<std::string> keptTab;  // the song's tab from before the user's fixes
        std::string fileTab;
        // The bar count in the file's record, to be compared with the existing song's 32.
        std::optional<int> fileBars;
        bool tabReplaced;
        bool alignmentKept;
    };
    // A file tab equal to the song's current tab, or to the one kept from before the fixes, is not
    // a new tab, so the user's fixed version stays. Any other tab replaces it. Alignment and
    // practice then survive only if the file also says 32 bars: 40 or no count at all resets them.
    const std::vector<Case> cases = {
        {"the same tab", std::nullopt, "old tab", 32, false, true},
        {"the tab before the user's fixes", "tab before fixes", "tab before fixes", 32, false, true},
        {"another tab with the same bars", std::nullopt, guitarProBytes("new tab"), 32, true, true},
        {"another tab with other bars", std::nullopt, guitarProBytes("new tab"), 40, true, false},
        {"another tab without a bar count", "tab before fixes", guitarProBytes("new tab"), std::nullopt, true, false},
    };
    // Neither this text nor "old tab" would pass as new media. They get through because they match
    // what the song already has, so the comparison with the song's own files must come before the
    // tests for a playable recording and a Guitar Pro tab.
    const std::string sameRecording = "old recording";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song existing = preparedExisting();
        if (c.keptTab) existing.originalTabFileName = "tab.before-fixes.gp";
        storeExisting(existing);
        if (c.keptTab) writeFile(folderOf(existing) / "tab.before-fixes.gp", *c.keptTab);
        // The song was just written straight to disk, so the library is opened again to pick it
        // up; the one from the previous round wouldn't know of it.
        openLibrary();

        Song incoming = existing;
        incoming.audioFileName = "original.wav";
        incoming.barCount = c.fileBars;
        // The file's record carries no offset source and no sync points. Where the alignment is
        // expected to be kept, these must therefore come from the song in the library.
        incoming.offsetSource.reset();
        incoming.syncPoints.reset();
        // The trash is compared as a whole at the end of the round, so what earlier rounds put
        // there has to go first.
        fs::remove_all(trash::homeTrash());
        const Installed installed = install(songFile("update.harmolade", songFileOf(incoming, {"bass", "vocals"}, sameRecording, c.fileTab)));
        ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
        const Song& song = *installed.result;
        const fs::path folder = folderOf(existing);

        // The recording takes the file's name, and the copy under the old name goes away. Analysis
        // and words stay all the same, because what decides about them is the recording's contents
        // and not its name.
        EXPECT_EQ(song.audioFileName, "original.wav");
        EXPECT_EQ(readFile(folder / "original.wav"), sameRecording);
        EXPECT_FALSE(fs::exists(folder / "original.mp3"));
        EXPECT_EQ(library().stems(song).size(), 2u);
        EXPECT_FALSE(fs::exists(folder / "stems" / "other.caf"));
        EXPECT_EQ(readFile(folder / "analysis.json"), "{\"analysis\": 1}");
        EXPECT_EQ(readFile(folder / "words.json"), "{\"words\": 1}");
        EXPECT_EQ(song.addedFrom, "file");
        EXPECT_EQ(song.tabSourceURL, "https://tabs.example/a");

        EXPECT_EQ(song.tabFileName, "tab.gp");
        EXPECT_EQ(readFile(folder / "tab.gp"), c.tabReplaced ? c.fileTab : "old tab");
        // A replaced tab, as the user last had it, waits beside the new one until the page has read it.
        EXPECT_EQ(song.originalTabFileName.has_value(), c.tabReplaced || c.keptTab.has_value());
        EXPECT_EQ(fs::exists(folder / "tab.before-fixes.gp"), song.originalTabFileName.has_value());
        if (song.originalTabFileName) {
            EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), c.tabReplaced ? "old tab" : *c.keptTab);
        }
        EXPECT_EQ(song.offsetSource.has_value(), c.alignmentKept);
        EXPECT_EQ(song.syncPoints.has_value(), c.alignmentKept);
        EXPECT_EQ(song.playedBars.has_value(), c.alignmentKept);
        EXPECT_EQ(song.learnedAt.has_value(), c.alignmentKept);
        EXPECT_EQ(song.tabOffset, c.alignmentKept ? 2.5 : 0);
        EXPECT_TRUE(stagedLeftovers(root()).empty());
        EXPECT_TRUE(isEmptyFolder(songImports()));

        // What the update replaced is in the trash under its own name, never lost; the recording was not
        // replaced by another.
        std::multimap<std::string, std::string> trashed;
        // A replaced tab goes to the trash as well as to the kept copy beside the new tab. If that
        // place was already taken, the older kept tab is pushed out and must be in the trash too,
        // so the last case leaves two files there.
        if (c.tabReplaced) trashed.emplace("tab.gp", "old tab");
        if (c.tabReplaced && c.keptTab) trashed.emplace("tab.before-fixes.gp", *c.keptTab);
        EXPECT_EQ(trashedFiles(), trashed);
        fs::remove_all(folder);
    }
}

TEST_F(SongFileInstallationTest, AnUpdateThatCannotBeSavedPutsEveryFileBack) {
    Song existing = preparedExisting();
    existing.originalTabFileName = "tab.before-fixes.gp";
    storeExisting(existing);
    library();
    // The record cannot be written: a folder stands where song.json is written.
    const fs::path folder = folderOf(existing);
    const std::string record = readFile(folder / "song.json");
    // The library has loaded the song by now, so it still lists it and treats the file as an
    // update even though the record is gone from its place.
    fs::remove(folder / "song.json");
    writeFile(folder / "song.json" / "kept", record);
    const auto before = snapshot(root());

    Song incoming = existing;
    incoming.audioFileName = "original.mp3";
    // With new audio, a new tab and 50 bars instead of 32, the update has the recording, stems,
    // tab and alignment to change. The failure to save then has something of each kind to undo.
    incoming.barCount = 50;
    const Installed installed = install(songFile("update.harmolade", songFileOf(incoming, {"vocals"}, playableRecording(), guitarProBytes("new"))));
    ASSERT_FALSE(installed.result.ok());
    EXPECT_EQ(snapshot(root()), before);
    EXPECT_EQ(*library().song(existing.id), existing);
    EXPECT_EQ(trashedFiles().size(), 0U) << "the copies kept while the update ran are taken out again";
}

TEST_F(SongFileInstallationTest, InstallingTheSameFileTwiceChangesOnlyTheRecordingAndStems) {
    Song existing = preparedExisting();
    const std::string tab = guitarProBytes("the tab");
    // The existing song is never stored on disk, so the first install adds it as a new song and
    // only the second one is an update.
    const fs::path file = songFile("song.harmolade", songFileOf(existing, {"vocals"}, playableRecording(), tab));
    const Installed first = install(file);
    ASSERT_TRUE(first.result.ok()) << first.result.error().message;
    Song practised = *first.result;
    // The file's record still says bars 1 to 3 and a manual offset. Saving different values
    // between the two installs shows whether the second one takes the library's practice and
    // alignment or the file's.
    practised.playedBars = std::set<std::int64_t>{7};
    practised.offsetSource = Song::OffsetSource::automatic;
    ASSERT_TRUE(library().save(practised).ok());

    const Installed second = install(file);
    ASSERT_TRUE(second.result.ok()) << second.result.error().message;
    EXPECT_EQ(*second.result, *library().song(existing.id));
    EXPECT_EQ(second.result->playedBars, practised.playedBars);
    EXPECT_EQ(second.result->offsetSource, practised.offsetSource);
    EXPECT_EQ(readFile(folderOf(existing) / "tab.gp"), tab);
    // The second install writes the same bytes again, and a file replaced by its equal needs no
    // copy in the trash.
    EXPECT_EQ(trashedFiles().size(), 0U) << "nothing was replaced by anything else";
}

// What an import refuses never arrives in a song file either, as a new song or over one: a recording
// cut short in any container the import takes, an empty one, or a text file as the tab.
TEST_F(SongFileInstallationTest, ARecordingCutShortOrATabThatIsNoneNeverArrivesFromASongFile) {
    Song existing = preparedExisting();
    storeExisting(existing);
    library();
    const auto before = snapshot(root());

    const fs::path audio = fixturesDir() / "audio";
    const std::string wav = playableRecording(3, 2.0);
    const std::string m4a = readFile(audio / "sine-440-2s-faststart.m4a");
    const std::string ogg = readFile(audio / "sine-440-2s.ogg");
    const std::string flac = readFile(audio / "sine-440-2s.flac");
    const std::string mp3 = readFile(audio / "sine-440-2s.mp3");
    // The cut below is counted from this marker, so a fixture without it must stop the test before
    // the arithmetic runs on npos.
    ASSERT_NE(m4a.find("mdat"), std::string::npos);
    struct Case {
        std::string name;
        std::string recording;
        std::string tab;
    };
    // The m4a keeps everything up to "mdat", the 4 bytes of that name and 400 bytes of sample
    // data. Its header comes first and is whole, so it still promises 2 seconds; reading the
    // header alone isn't enough to refuse it.
    const Case cases[] = {
        {"a WAV cut to 3,000 bytes", wav.substr(0, 3000), guitarProBytes("new")},
        {"an m4a whose header says 2 s with its sample data cut away", m4a.substr(0, m4a.find("mdat") + 4 + 400),
         guitarProBytes("new")},
        {"an OGG cut short", ogg.substr(0, ogg.size() * 9 / 10), guitarProBytes("new")},
        {"a FLAC cut in half", flac.substr(0, flac.size() / 2), guitarProBytes("new")},
        {"an MP3 without its last 100 bytes", mp3.substr(0, mp3.size() - 100), guitarProBytes("new")},
        {"an empty recording", "", guitarProBytes("new")},
        {"a text file as the tab", wav, "just some text"},
    };
    for (const auto& c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(c.name + (over ? " over the song" : " as a new song"));
            Song incoming = over ? existing : incomingSong();
            incoming.audioFileName = "original.wav";
            const Installed installed = install(songFile("hostile.harmolade", songFileOf(incoming, {"vocals"}, c.recording, c.tab)));
            ASSERT_FALSE(installed.result.ok());
            const bool tab = c.name == "a text file as the tab";
            // Over an existing song the message goes on to say what the song keeps. For a new song
            // there is nothing to keep, so the same sentence ends in a full stop after "can't be
            // played" or "isn't a Guitar Pro file".
            const std::string keeps = over ? std::string(tab ? ", so the song keeps the tab it has." : ", so the song keeps the recording it has.") : ".";
            EXPECT_EQ(installed.result.error().message,
                      (tab ? "The song file's tab isn't a Guitar Pro file" : "The song file's recording can't be played") + keeps);
            EXPECT_EQ(snapshot(root()), before);
            EXPECT_TRUE(isEmptyFolder(songImports()));
            EXPECT_EQ(trashedFiles().size(), 0U);
        }
    }
    // The same files whole arrive.
    for (const auto& [name, bytes] : {std::pair{"ogg", ogg}, std::pair{"flac", flac}, std::pair{"mp3", mp3}, std::pair{"m4a", m4a}}) {
        SCOPED_TRACE(name);
        Song incoming = incomingSong();
        incoming.audioFileName = std::string("original.") + name;
        const Installed installed = install(songFile("whole.harmolade", songFileOf(incoming, {"vocals"}, bytes)));
        EXPECT_TRUE(installed.result.ok()) << installed.result.error().message;
    }
}

// Little-endian numbers inside a zip.
std::uint32_t zipNumber(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    // Starts at the highest byte and shifts down to the lowest: the bytes 34 12 (hex) with width 2
    // give 12, then 1234. The cast to unsigned char keeps a byte of 80 or above from being
    // sign-extended over the higher bits. The caller must make sure that all the bytes lie within
    // the text.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A Guitar Pro zip whose score entry (its last entry) lost the second half of its data, with the
// directory after it moved up: a whole frame around a cut entry.
std::string withScoreEntryCut(std::string zip) {
    const std::string score = "Content/score.gpif";
    // Searches the zip's central directory, whose entries start with this signature. The length is
    // given explicitly, as with the other signature below.
    std::size_t entry = zip.find(std::string("PK\x01\x02", 4));
    // In a directory entry the file name starts 46 bytes in, so each match is checked there until
    // the score's own entry turns up. If none does, the function returns an empty string, which
    // callers must test for.
    while (entry != std::string::npos && zip.compare(entry + 46, score.size(), score) != 0)
        entry = zip.find(std::string("PK\x01\x02", 4), entry + 4);
    if (entry == std::string::npos) return {};
    // A directory entry holds the compressed size at offset 20 and the position of the entry's
    // local header at offset 42, both 4 bytes wide.
    const std::size_t compressed = zipNumber(zip, entry + 20, 4);
    const std::size_t local = zipNumber(zip, entry + 42, 4);
    // The data starts after the local header's 30 fixed bytes, the name and the extra field. The
    // two lengths are read from the local header and not from the directory, because the extra
    // fields of the two can differ in size.
    const std::size_t dataEnd = local + 30 + zipNumber(zip, local + 26, 2) + zipNumber(zip, local + 28, 2) + compressed;
    const std::size_t cut = compressed / 2;
    // For 1,000 compressed bytes this removes the last 500. The headers still state 1,000, so the
    // archive opens and lists its entries, but the score's data comes up short.
    zip.erase(dataEnd - cut, cut);
    // The end record is looked up only now, since the removal moved it. Its field at offset 16
    // says where the directory starts and has to shrink by the same amount. The entries' own
    // positions need no change, because the score is the last entry and no other data follows it.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    const std::uint32_t directory = zipNumber(zip, end + 16, 4) - static_cast<std::uint32_t>(cut);
    // Writes the new position back lowest byte first, the reverse of how zipNumber() reads it.
    for (int i = 0; i < 4; ++i) zip[end + 16 + static_cast<std::size_t>(i)] = static_cast<char>((directory >> (8 * i)) & 0xFF);
    return zip;
}

// A tab that is not whole is refused from a song file before anything of the library changes, as a
// new song and over a song (whose readable tab it would replace), with the words every other way a
// tab comes in uses.
TEST_F(SongFileInstallationTest, ATabThatIsNotWholeNeverArrivesFromASongFile) {
    Song existing = preparedExisting();
    storeExisting(existing);
    library();
    const auto before = snapshot(root());

    const std::string whole = readFile(fixturesDir() / "guitar-pro" / "practice-song.gp");
    const std::string scoreCut = withScoreEntryCut(whole);
    ASSERT_FALSE(scoreCut.empty());
    // The name is still there because only the entry's data was cut; both headers that carry the
    // name are untouched.
    ASSERT_NE(scoreCut.find("Content/score.gpif"), std::string::npos);
    // The two tabs are damaged in different ways. Cutting the zip in half loses the directory at
    // its end, so it can't be opened as a zip at all, while the other opens normally and fails
    // only when the score is unpacked. Both must give the same message.
    const struct {
        const char* name;
        std::string tab;
    } cases[] = {
        {"a Guitar Pro zip cut in half", whole.substr(0, whole.size() / 2)},
        {"a Guitar Pro zip whose score entry is cut", scoreCut},
    };
    for (const auto& c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (over ? " over the song" : " as a new song"));
            Song incoming = over ? existing : incomingSong();
            incoming.audioFileName = "original.wav";
            incoming.tabFileName = "tab.gp";
            const Installed installed =
                install(songFile("damaged tab.harmolade", songFileOf(incoming, {"vocals"}, playableRecording(2), c.tab)));
            // This is not an assertion, so one tab that gets through doesn't hide the remaining
            // combinations; the error is read only when there is one.
            EXPECT_FALSE(installed.result.ok()) << "installed";
            if (!installed.result.ok()) {
                EXPECT_EQ(installed.result.error().message, "This tab couldn't be read.");
            }
            EXPECT_EQ(snapshot(root()), before);
            EXPECT_TRUE(isEmptyFolder(songImports()));
            EXPECT_EQ(trashedFiles().size(), 0U);
        }
    }
    // The whole zip arrives.
    Song incoming = incomingSong();
    const Installed installed = install(songFile("whole tab.harmolade", songFileOf(incoming, {"vocals"}, playableRecording(), whole)));
    ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
    EXPECT_EQ(readFile(folderOf(incoming) / "tab.gp"), whole);
}

// A tab the header test takes but the notation page cannot read (a Guitar Pro 5 header over garbage)
// replaces the song's tab as any other tab would, and the song keeps a copy of the tab it had: the
// page's word on the new one gives that tab its place back, with the alignment and practice it had,
// or lets the copy go.
TEST_F(SongFileInstallationTest, ATabThePageCannotReadGivesTheSongsTabItsPlaceBack) {
    // The first byte, hex 18, is 24, the length of the version text after it; six zero bytes fill
    // the field up to 31 bytes in all. The byte stands in a literal of its own because a hex
    // escape directly before "FICHIER" would take in the F as another digit.
    std::string garbage = std::string("\x18", 1) + "FICHIER GUITAR PRO v5.00" + std::string(6, '\0');
    for (int i = 0; i < 2000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "the page reads it" : "the page can't read it");
        fs::remove_all(trash::homeTrash());
        Song existing = preparedExisting();
        existing.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2), SyncPoint::make(5, 9)};
        existing.trickySections = std::vector<TrickySection>{TrickySection{}};
        existing.trickySections->back().firstBar = 3;
        existing.trickySections->back().lastBar = 4;
        existing.trickySections->back().markedAt = Date{800000002};
        storeExisting(existing);
        auto& library = openLibrary();
        // A copy of the song as the library loaded it, taken before the update. The case where the
        // tab is given back compares against it.
        const Song listed = *library.song(existing.id);

        Song incoming = existing;
        incoming.tabFileName = "tab.gp5";
        // 12 bars against the song's 32, so installing the tab resets the alignment and practice.
        // Giving the old tab back must therefore restore these too and not just the file.
        incoming.barCount = 12;
        // The song's own recording: only the tab is new.
        const Installed installed = install(songFile("update.harmolade", songFileOf(incoming, {"vocals"}, "old recording", garbage)));
        ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
        const fs::path folder = folderOf(existing);
        EXPECT_EQ(installed.result->tabFileName, "tab.gp5");
        EXPECT_EQ(readFile(folder / "tab.gp5"), garbage);
        // The new tab has another extension, but the kept copy goes by the old tab's .gp, so that
        // it can become tab.gp again.
        EXPECT_EQ(installed.result->originalTabFileName, "tab.before-fixes.gp");
        EXPECT_EQ(readFile(folder / "tab.before-fixes.gp"), "old tab");
        EXPECT_FALSE(installed.result->syncPoints) << "another bar count: the alignment starts afresh";
        EXPECT_EQ(trashedFiles(), (std::multimap<std::string, std::string>{{"tab.gp", "old tab"}}));

        // Plays the part of the notation page, which reports whether it could read the tab. The
        // answer is a song when the old tab was put back and empty when the new tab stays.
        const auto answer = library.tabChecked(existing.id, library.tabChange(existing.id), readable);
        ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        const Song now = *library.song(existing.id);
        if (readable) {
            EXPECT_FALSE(answer.result());
            EXPECT_EQ(now.tabFileName, "tab.gp5");
            EXPECT_FALSE(now.originalTabFileName);
            EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
            // When the page reads the tab, the one change to the song is that the name of the kept
            // copy is cleared. The alignment lost at installation does not come back.
            Song expected = *installed.result;
            expected.originalTabFileName.reset();
            EXPECT_EQ(now, expected) << "the new tab stays, with nothing kept beside it";
        } else {
            ASSERT_TRUE(answer.result());
            EXPECT_EQ(*answer.result(), now);
            Song expected = listed;
            // The recording's name is taken from the current song, since it is the tab's side of
            // the update that is undone; everything else must equal the song from before.
            expected.audioFileName = now.audioFileName;
            EXPECT_EQ(now, expected) << "the song as it was, with its tab, alignment and practice";
            EXPECT_EQ(readFile(folder / "tab.gp"), "old tab");
            EXPECT_FALSE(fs::exists(folder / "tab.gp5"));
            EXPECT_FALSE(fs::exists(folder / "tab.before-fixes.gp"));
        }
        EXPECT_TRUE(stagedLeftovers(root()).empty());
        // The library is closed before its song's folder is removed, so the next round opens a new
        // one on a clean root.
        openedLibrary.reset();
        fs::remove_all(folder);
    }
}

// What is made from a recording (its analysis, its words, the alignment fitted to it and the fixes of
// its chords and words) stays with that recording: an update that brings another recording has it
// made again, one that brings the same recording keeps it. The practice belongs to the tab and stays.
TEST_F(SongFileInstallationTest, AnotherRecordingHasWhatWasMadeFromTheOldOneMadeAgain) {
    const std::string other = playableRecording(3);
    for (const bool sameRecording : {true, false}) {
        SCOPED_TRACE(sameRecording ? "the same recording" : "another recording");
        fs::remove_all(trash::homeTrash());
        Song existing = preparedExisting();
        // These fixes refer to the chords and words found in the recording, so they must go when
        // it is replaced, unlike the played bars and learned date, which stay in both rounds.
        existing.chordFixes = std::vector<ChordFix>{ChordFix{1, 2, "Am"}};
        existing.wordFixes = std::vector<WordFix>{WordFix{3, "hello"}};
        existing.wordsRemoved = true;
        storeExisting(existing);
        openLibrary();

        Song incoming = existing;
        incoming.audioFileName = "original.mp3";
        // The file's record disagrees with the song about its alignment and chord fixes. The
        // expected song is built from the existing one, so any of these values leaking in from the
        // file fails the comparison, also when the recording is the same.
        incoming.offsetSource = Song::OffsetSource::automatic;
        incoming.syncPoints.reset();
        incoming.chordFixes.reset();
        const Installed installed = install(songFile(
            "update.harmolade", songFileOf(incoming, {"vocals"}, sameRecording ? "old recording" : other, "old tab")));
        ASSERT_TRUE(installed.result.ok()) << installed.result.error().message;
        const Song& song = *installed.result;
        const fs::path folder = folderOf(existing);

        EXPECT_EQ(readFile(folder / "original.mp3"), sameRecording ? "old recording" : other);
        EXPECT_EQ(fs::exists(folder / "analysis.json"), sameRecording);
        EXPECT_EQ(fs::exists(folder / "words.json"), sameRecording);
        if (sameRecording) {
            EXPECT_EQ(readFile(folder / "analysis.json"), "{\"analysis\": 1}");
            EXPECT_EQ(readFile(folder / "words.json"), "{\"words\": 1}");
        }
        Song expected = existing;
        if (!sameRecording) {
            // Resetting the alignment means all three of its fields: the source, the sync points
            // and the offset itself, which goes from 2.5 to 0.
            expected.offsetSource.reset();
            expected.syncPoints.reset();
            expected.tabOffset = 0;
            expected.chordFixes.reset();
            expected.wordFixes.reset();
            expected.wordsRemoved.reset();
        }
        EXPECT_EQ(song, expected);
        EXPECT_EQ(*library().song(existing.id), expected);
        std::multimap<std::string, std::string> trashed;
        // Only the old recording is trashed. The analysis and words are removed without a copy,
        // since they can be made again from a recording.
        if (!sameRecording) trashed.emplace("original.mp3", "old recording");
        EXPECT_EQ(trashedFiles(), trashed);
        EXPECT_TRUE(stagedLeftovers(root()).empty());
        openedLibrary.reset();
        fs::remove_all(folder);
    }
}

TEST(SongFileMerge, FieldByField) {
    // The existing song has a value in each field the cases try to replace, but no genre, so both
    // replacing and filling in are covered. It also has a tab, a kept tab and chord fixes, which
    // the incoming song lacks and which must stay.
    Song existing = makeSong("Old Title", "Old Artist");
    existing.album = "Old Album";
    existing.year = "1999";
    existing.youtubeID = "oldVideo";
    existing.artworkURL = "https://art.example/old.jpg";
    existing.tabFileName = "tab.gp";
    existing.originalTabFileName = "tab.before-fixes.gp";
    existing.stemsReady = false;
    existing.chordFixes = std::vector<ChordFix>{};
    existing.lastView = SongContentMode::words;

    // Each case changes a fresh incoming song and states the result as changes to the existing
    // one, so a field the case doesn't mention must come out as it was.
    struct Case {
        const char* name;
        std::set<std::string> edited;
        std::function<void(Song&)> incoming;
        std::function<void(Song&)> expected;  // applied to the existing song
    };
    const std::set<std::string> titleAndArtist = {"title", "artist"};
    const std::vector<Case> cases = {
        {"edited title and artist stay; the album is replaced, the missing genre filled", titleAndArtist,
         [](Song& n) {
             n.title = "New Title";
             n.artist = "New Artist";
             // The spaces and the line break around the album are trimmed, and it isn't among the
             // edited fields, so it is replaced. The new title and artist are ignored because the
             // user edited those.
             n.album = "  New Album\n";
             n.genre = "Rock";
         },
         [](Song& m) {
             m.album = "New Album";
             m.genre = "Rock";
         }},
        {"an unedited title is trimmed and taken", {},
         [](Song& n) { n.title = "\t New Title \n"; },
         [](Song& m) { m.title = "New Title"; }},
        {"a title of spaces, a blank genre and no year change nothing", {},
         [](Song& n) {
             // A title or genre that is blank after trimming counts as not given, and so does a
             // year that is unset. The song therefore keeps "Old Title" and 1999, and its genre
             // stays unset.
             n.title = "   ";
             n.genre = " ";
             n.year.reset();
         },
         [](Song&) {}},
        {"year, artwork and video id come from the file; the year untrimmed", titleAndArtist,
         [](Song& n) {
             // The leading space has to survive: unlike the title and album, the year is taken
             // exactly as the file has it.
             n.year = " 2024";
             n.artworkURL = "https://art.example/new.jpg";
             n.youtubeID = "newVideo";
         },
         [](Song& m) {
             m.year = " 2024";
             m.artworkURL = "https://art.example/new.jpg";
             m.youtubeID = "newVideo";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song editedTitle = existing;
        editedTitle.editedFields = c.edited;
        Song incoming;
        incoming.id = editedTitle.id;
        incoming.title = editedTitle.title;
        incoming.audioFileName = "original.flac";
        // Where the song was added from and the view last used belong to the song in the library.
        // They differ here so that taking them from the file would fail every case.
        incoming.addedFrom = "server";
        incoming.lastView = SongContentMode::chords;
        c.incoming(incoming);

        Song expected = editedTitle;
        // Two changes are common to all the cases: the recording's file name comes from the file,
        // and the stems count as ready although the existing song had none.
        expected.audioFileName = "original.flac";
        expected.stemsReady = true;
        c.expected(expected);
        EXPECT_EQ(mergedWithSongFile(editedTitle, incoming, false, false), expected);
    }
}

}  // namespace
