// Loading, saving, adding and removing songs.

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// Runs SongLibrary against real folders under a temporary home. A test puts song.json records on
// disk with storeSong, opens the library over them, and then compares the list in memory with the
// files on disk and with the calls the fake catalogue recorded. The order matters: what is stored
// before openLibrary is read by opening, while what is stored later stays unseen until something
// makes the library read again, such as load(). The tests near the end move writing and reading to
// a worker and wait on its future before they look at the list.
class SongLibraryTest : public ::testing::Test, public LibraryFixture {};

// Copies the titles in list order, so that a comparison with the result checks the sorting as well
// as the members.
std::vector<std::string> titles(const SongLibrary& library) {
    std::vector<std::string> list;
    for (const auto& s : library.songs()) list.push_back(s.title);
    return list;
}

TEST_F(SongLibraryTest, MissingRootGivesEmptyLibraryAndIsCreated) {
    auto& library = openLibrary();
    EXPECT_TRUE(library.songs().empty());
    EXPECT_TRUE(fs::is_directory(root()));
}

TEST_F(SongLibraryTest, OpeningRemovesYesterdaysLeftoversButNotTheUsersHiddenFiles) {
    const Song song = makeSong("Kept");
    const fs::path folder = storeSong(song);
    // Both temporary files follow the same name pattern and differ only in age, while the user's
    // file is as old as the leftover but named otherwise. Removal therefore has to depend on name
    // and age together.
    const fs::path leftover = folder / (".song.json.tmp-" + Uuid::random().toString());
    const fs::path fresh = folder / (".song.json.tmp-" + Uuid::random().toString());
    const fs::path users = folder / ".my-notes";
    for (const auto& path : {leftover, users, fresh}) writeFile(path, "{}");
    const auto yesterday = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // The times are set after the writing, since writing a file gives it the current time. The
    // fresh file keeps that current time.
    fs::last_write_time(leftover, yesterday);
    fs::last_write_time(users, yesterday);

    auto& library = openLibrary();
    ASSERT_EQ(library.songs().size(), 1U);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(users));
    EXPECT_TRUE(fs::exists(fresh));  // perhaps a save still under way
}

TEST_F(SongLibraryTest, ListsOnlyFoldersWithAUsableRecord) {
    const Song good = makeSong("Good");
    storeSong(good);
    // A folder with audio but no song.json has nothing to list it by.
    writeFile(root() / "audio-only" / "original.mp3", "audio");
    writeFile(root() / "broken" / "song.json", R"({"id":"not a uuid","title":)");
    writeFile(root() / "plain-file", "not a folder");
    storeSong(makeSong("Being added"), ".incoming-" + Uuid::random().toString());  // staged, not moved in yet
    // Writing a file below song.json makes song.json itself a directory, so the name exists but
    // can't be read as a record.
    writeFile(root() / "song-json-is-a-folder" / "song.json" / "x", "");
    // Records that name files outside their folder, or the folder's own records.
    const std::pair<const char*, std::string> unsafe[] = {
        {"audio up", "../../victim.mp3"}, {"audio path", "sub/original.mp3"}, {"hidden audio", ".original.mp3"},
        {"audio is the record", "song.json"},
    };
    for (const auto& [folderName, audioName] : unsafe) {
        Song bad = makeSong(folderName);
        bad.audioFileName = audioName;
        storeSong(bad, folderName);
    }
    // This one sits in the folder of its own id, so the tab name that climbs out of it is what
    // keeps it off the list.
    Song badTab = makeSong("bad tab");
    badTab.tabFileName = "../tab.gp";
    storeSong(badTab);
    Song badOriginal = makeSong("bad original");
    // The tab name is a good one here, which leaves the original tab's ".." as the only unusable
    // name in the record.
    badOriginal.tabFileName = "tab.gp";
    badOriginal.originalTabFileName = "..";
    storeSong(badOriginal);

    auto& library = openLibrary();
    ASSERT_EQ(library.songs().size(), 1U);
    EXPECT_EQ(library.songs()[0], good);
    // A record that can't be read stays byte for byte as it was: opening neither repairs nor
    // removes it.
    EXPECT_EQ(readFile(root() / "broken" / "song.json"), R"({"id":"not a uuid","title":)");
    EXPECT_TRUE(fs::exists(root() / "audio-only" / "original.mp3"));
}

// Numbers past 32 bits are read whole (another program's record, or one from a long life of practice),
// so the song stays listed; a record that cannot be read is skipped and named in the log once.
TEST_F(SongLibraryTest, ListsRecordsWithLargeNumbersAndNamesAnUnreadableOneOnce) {
    // Adds members to a record as raw text, so that numbers can be written which a Song need not
    // be able to hold. The insertion goes just before the last character, so the encoded text must
    // end in its closing brace: {"title":"Long"} becomes {"title":"Long","barCount":3000000000}.
    const auto storedWith = [&](const char* title, const std::string& members) {
        const Song song = makeSong(title);
        std::string text = encodeSong(song).value();
        text.insert(text.size() - 1, "," + members);
        writeFile(root() / song.id.toString() / "song.json", text);
        return song;
    };
    const std::string tricky = R"("trickySections":[{"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B",)"
                               R"("firstBar":1,"lastBar":2,"markedAt":0,"loops":5000000000}])";
    // 3000000000 is above the signed 32-bit limit of 2147483647, and the 5000000000 loops are
    // above the unsigned one of 4294967295 as well. Cutting either to 32 bits would change it.
    const Song bars = storedWith("Long", R"("barCount":3000000000)");
    const Song played = storedWith("Played", R"("playedBars":[0,3000000000])");
    const Song loops = storedWith("Looped", tricky);
    // This is 2 to the power of 64, one more than the largest unsigned 64-bit integer, so no
    // 64-bit type can hold it and the record counts as unreadable.
    const Song tooLong = storedWith("Too long", R"("barCount":18446744073709551616)");

    // Has to exist before the library is opened, because opening is the first read that meets the
    // bad record.
    CollectedWarnings warnings;
    auto& library = openLibrary();
    EXPECT_EQ(titles(library), (std::vector<std::string>{"Long", "Looped", "Played"}));
    EXPECT_EQ(library.song(bars.id)->barCount, 3000000000);
    EXPECT_EQ(library.song(played.id)->playedBars, (std::set<std::int64_t>{0, 3000000000}));
    EXPECT_EQ(library.song(loops.id)->trickySections->front().loops, 5000000000);

    // Reads the same bad record a second time. One message in total means the library remembers
    // which records it has already named.
    library.load();
    const QStringList said = warnings.messages().filter(QStringLiteral("is skipped"));
    ASSERT_EQ(said.size(), 1) << warnings.messages().join('\n').toStdString();
    // The message has to carry both the folder's id and the member at fault, so that a user can
    // find the record and what is wrong in it.
    EXPECT_TRUE(said[0].contains(QString::fromStdString(tooLong.id.toString()))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("barCount"))) << said[0].toStdString();
}

TEST_F(SongLibraryTest, SortsByTitleIgnoringCaseAndKeepsListingOrderForEqualTitles) {
    for (const char* title : {"banana", "apple", "Banana", "cherry"}) storeSong(makeSong(title));
    // The order in which a directory is listed is unspecified, so the test takes it from the file
    // system instead of assuming one. Nothing in the root is added or removed between this pass
    // and the library's own, so both should meet "banana" and "Banana" in the same order.
    std::vector<std::string> bananasInListingOrder;
    for (const auto& entry : fs::directory_iterator(root())) {
        const auto song = decodeSong(readFile(entry.path() / "song.json"));
        if (QString::fromStdString(song->title).compare(QStringLiteral("banana"), Qt::CaseInsensitive) == 0)
            bananasInListingOrder.push_back(song->title);
    }

    auto& library = openLibrary();
    const std::vector<std::string> expected = {"apple", bananasInListingOrder[0], bananasInListingOrder[1], "cherry"};
    EXPECT_EQ(titles(library), expected);
}

TEST_F(SongLibraryTest, ArtistSplitAtLoadOnlyWhileTheSongHasNoArtist) {
    // This title has the same dash as the other song's, but the artist is already set, so the
    // title must stay whole.
    const Song live = makeSong("Song - Live", "Band");
    const Song unsplit = makeSong("Band - Song");
    const fs::path liveFolder = storeSong(live);
    // Kept from before the opening, to show below that a song with nothing to tidy doesn't have
    // its record rewritten.
    const std::string liveRecord = readFile(liveFolder / "song.json");
    storeSong(unsplit);

    auto& library = openLibrary();
    // Opening has loaded once already. The second load must find nothing more to do: "Band - Song"
    // has become "Song" by "Band", and an artist that is set stops any further split.
    library.load();
    EXPECT_EQ(library.song(live.id)->title, "Song - Live");
    EXPECT_EQ(library.song(live.id)->artist, "Band");
    EXPECT_EQ(readFile(liveFolder / "song.json"), liveRecord);

    EXPECT_EQ(library.song(unsplit.id)->title, "Song");
    EXPECT_EQ(library.song(unsplit.id)->artist, "Band");
    // The split has to reach the record too, not just the list in memory.
    const auto written = decodeSong(readFile(folderOf(unsplit) / "song.json"));
    EXPECT_EQ(written->artist, "Band");
    EXPECT_EQ(written->title, "Song");
}

TEST_F(SongLibraryTest, TitleCleanUpAtLoadRespectsEditedTitle) {
    Song edited = makeSong("Song (Official Video)");
    // The one difference that counts between the two songs: a field named here was set by the
    // user, and tidying leaves it alone.
    edited.editedFields = std::set<std::string>{"title"};
    edited.metadataLookedUp = true;
    Song plain = makeSong("Other (Official Video)");
    plain.metadataLookedUp = true;
    storeSong(edited);
    storeSong(plain);

    auto& library = openLibrary();
    library.load();
    EXPECT_EQ(library.song(edited.id)->title, "Song (Official Video)");
    EXPECT_EQ(library.song(edited.id)->metadataLookedUp, true);
    EXPECT_EQ(library.song(plain.id)->title, "Other");
    // Cleaning the title also clears the look-up mark. The metadata back-fill skips marked songs,
    // so without this the song would never be asked about under its better title.
    EXPECT_FALSE(library.song(plain.id)->metadataLookedUp.has_value());
    EXPECT_EQ(decodeSong(readFile(folderOf(plain) / "song.json"))->title, "Other");
}

TEST_F(SongLibraryTest, SaveWritesTheRecordAndReloads) {
    auto& library = openLibrary();
    int changes = 0;
    QObject::connect(&library, &SongLibrary::songsChanged, [&changes] { ++changes; });
    Song song = makeSong("Band - Song");
    // Without a date in the record, the library has to supply one when it reads the song back.
    song.addedAt.reset();
    // A save doesn't create the song's folder; it has to be there beforehand.
    fs::create_directories(folderOf(song));

    ASSERT_TRUE(library.save(song).ok());
    // Writing, reading back, splitting the title and filling in the date together make a single
    // change of the list.
    EXPECT_EQ(changes, 1);
    const auto copy = library.song(song.id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->artist, "Band");
    EXPECT_EQ(copy->title, "Song");
    ASSERT_TRUE(copy->addedAt.has_value());
    const QDateTime born = QFileInfo(QString::fromStdString(folderOf(song).string())).birthTime();
    // Not every file system records when a folder was created. Where it doesn't, only the presence
    // of a date is checked.
    if (born.isValid()) {
        // Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms become 1.5 s, where an
        // integer division would give 1.
        EXPECT_EQ(*copy->addedAt, Date::fromUnix(static_cast<double>(born.toMSecsSinceEpoch()) / 1000.0));
    }
    const auto onDisk = decodeSong(readFile(folderOf(song) / "song.json"));
    // The list and the record must agree in full, including what was filled in while reading back.
    EXPECT_EQ(*onDisk, *copy);
}

// A save reads back only the folder it wrote: the song takes its place by title (after the songs of an
// equal title when its title changed, where it was when not), and the other songs' records are not read.
TEST_F(SongLibraryTest, SaveListsTheSongInItsPlaceByTitleWithoutReadingTheOtherFolders) {
    for (const char* title : {"banana", "Banana", "cherry", "fig"}) storeSong(makeSong(title));
    const Song other = makeSong("elder");
    storeSong(other);
    auto& library = openLibrary();
    // Which of the two equal titles comes first depends on the directory listing, so the order is
    // taken from the opened list and used as the reference below.
    const std::vector<std::string> opened = titles(library);
    // Returns a copy, so the caller can change it without touching the list. The comparison is
    // exact and the result is dereferenced unchecked, so the title must be in the list.
    const auto songNamed = [&](const std::string& title) {
        return *std::find_if(library.songs().begin(), library.songs().end(), [&](const Song& s) { return s.title == title; });
    };
    // Changes the record on disk only. If a later save read this folder too, "elder" would turn
    // into "aardvark" in the list and move to the front, which makes it the probe for unwanted
    // reads.
    Song changedBehindTheLibrary = other;
    changedBehindTheLibrary.title = "aardvark";
    storeSong(changedBehindTheLibrary);

    Song second = songNamed(opened[1]);  // the second of the equal titles stays second
    second.tabOffset = 2;
    ASSERT_TRUE(library.save(second).ok());
    EXPECT_EQ(titles(library), opened);
    EXPECT_EQ(library.song(second.id)->tabOffset, 2);

    Song fig = songNamed("fig");
    // Equal to the two bananas when case is ignored. As the title has changed, the song goes
    // behind both of them, from last place to third.
    fig.title = "BANANA";
    ASSERT_TRUE(library.save(fig).ok());
    Song added = makeSong("date");
    fs::create_directories(folderOf(added));
    ASSERT_TRUE(library.save(added).ok());
    EXPECT_EQ(titles(library), (std::vector<std::string>{opened[0], opened[1], "BANANA", "cherry", "date", "elder"}));
    EXPECT_EQ(library.song(other.id)->title, "elder") << "a save reads no other song's record";

    // A full load does read every folder, which shows that the changed record was there to be
    // found all along.
    library.load();
    EXPECT_EQ(library.song(other.id)->title, "aardvark");
}

// The folder is the song's place: a song is listed only where it can be saved and deleted.
TEST_F(SongLibraryTest, ASongTakesItsFolderAsItsPlace) {
    const Song original = makeSong("Original");
    storeSong(original);
    // Two folders now hold the same id inside their records. Both are listed, each under the id
    // its folder is named after, so they don't clash.
    storeSong(original, Uuid::random().toString());  // the folder copied under another song's name
    const Song moved = makeSong("Restored");
    const Uuid restoredAs = Uuid::random();
    // The record says one id and the folder another. The folder wins, so the record's own id finds
    // nothing further down.
    storeSong(moved, restoredAs.toString());
    storeSong(makeSong("Elsewhere"), "Some Folder");
    const Uuid lowerCased = Uuid::random();
    // A valid id, but not spelled the way toString() spells it. On a case-sensitive file system
    // the path built from the id would miss this folder, so the song is not listed.
    storeSong(makeSong("Lower case"), QString::fromStdString(lowerCased.toString()).toLower().toStdString());
    auto& library = openLibrary();

    EXPECT_EQ(titles(library), (std::vector<std::string>{"Original", "Original", "Restored"}));
    for (const auto& song : library.songs()) {
        SCOPED_TRACE(song.id.toString());
        EXPECT_TRUE(fs::is_directory(library.folder(song.id)));
        // The record takes on the folder's id on disk as well, so both name the same song from
        // then on.
        EXPECT_EQ(decodeSong(readFile(library.folder(song.id) / "song.json"))->id, song.id) << "rewritten";
    }
    ASSERT_TRUE(library.song(restoredAs));
    EXPECT_FALSE(library.song(moved.id));

    // Starts from the listed copy, which carries the folder's id. That id is what leads the save
    // and the removal to the right folder.
    Song changed = *library.song(restoredAs);
    changed.title = "Renamed";
    ASSERT_TRUE(library.save(changed).ok());
    EXPECT_EQ(library.song(restoredAs)->title, "Renamed");
    ASSERT_TRUE(library.remove(changed).ok());
    EXPECT_FALSE(library.song(restoredAs));
    EXPECT_FALSE(fs::exists(root() / restoredAs.toString()));
    EXPECT_TRUE(fs::is_directory(root() / "Some Folder")) << "a folder the library does not list is left alone";
}

// A home whose trash cannot take the folder: the song stays where it is, listed, and nothing of it is
// put anywhere else (not in the working folder, not in a trash on another file system).
TEST_F(SongLibraryTest, ARemovalThatFailsKeepsTheSongListedAndSaysWhy) {
    const fs::path trash = temporaryHome() / ".local/share/Trash";
    const fs::path aside = temporaryHome() / "Trash kept aside";
    // On Linux /dev/shm is a file system held in memory, apart from the one a home usually lies
    // on. A rename can't cross from one to the other, hence the error expected for this case.
    const fs::path elsewhere = fs::path("/dev/shm") / ("harmolade-trash-" + Uuid::random().toString());
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    // Each case blocks the trash in its own way and states the system's reason, which has to reach
    // the user at the end of the message.
    const Case cases[] = {
        {"a file stands where the trash would be", [&] { writeFile(trash, "not a folder"); }, "Not a directory"},
        {"a file stands where its files folder would be", [&] { writeFile(trash / "files", "not a folder"); },
         "Not a directory"},
        {"the trash lies on another file system",
         [&] {
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, trash);
         },
         "Invalid cross-device link"},
    };
    // An empty folder made the current one, so that anything moved to a relative path by mistake
    // would show up here.
    const fs::path working = temporaryHome() / "working folder";
    fs::create_directories(working);
    // The current folder belongs to the whole process, so it is noted here and set back after the
    // loop for the tests that follow.
    const fs::path startedIn = fs::current_path();
    fs::current_path(working);
    auto& library = openLibrary();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Song song = makeSong("Kept", "Band");
        storeSong(song);
        // The song was stored after the library was opened, so it has to be loaded before it can
        // be seen to stay listed.
        library.load();
        // Moves an existing trash out of the way so that the case can put its obstacle at that
        // path. It is put back after the removal.
        if (fs::exists(trash)) fs::rename(trash, aside);
        c.spoil();

        const auto removed = library.remove(song);
        // Has to be worked out before the clean-up deletes the folder. Empty "files" and "info"
        // folders are accepted, because preparing a trash may create them; only contents would
        // mean that something of the song got there.
        const bool elsewhereEmpty = !fs::exists(elsewhere) || fs::is_empty(elsewhere) ||
                                    (fs::is_empty(elsewhere / "files") && fs::is_empty(elsewhere / "info"));
        // For a symlink this removes the link and not what it points to, so the folder on the
        // other file system needs a removal of its own. Both come before the assertions, because a
        // failed ASSERT leaves the test at once.
        fs::remove_all(trash);
        fs::remove_all(elsewhere);
        if (fs::exists(aside)) fs::rename(aside, trash);

        ASSERT_FALSE(removed.ok());
        EXPECT_EQ(removed.error().message, std::string("Couldn't move “Kept” to the trash: ") + c.reason + ".");
        EXPECT_TRUE(library.song(song.id));
        EXPECT_TRUE(fs::exists(folderOf(song) / "song.json"));
        EXPECT_TRUE(fs::is_empty(working)) << "nothing of the song lands in the working folder";
        EXPECT_TRUE(elsewhereEmpty) << "nothing of the song lands in another file system's trash";
        // The song has an artist, so a removal that succeeded would have been reported.
        EXPECT_TRUE(catalog.calls.empty()) << "the catalogue hears of no removal that did not happen";
    }
    fs::current_path(startedIn);
}

TEST_F(SongLibraryTest, SaveRefusesARecordNamingFilesOutsideItsFolder) {
    auto& library = openLibrary();
    Song song = makeSong("Song");
    // With the folder in place, the refusal comes from the tab's name and not from a missing
    // folder.
    fs::create_directories(folderOf(song));
    song.tabFileName = "../../elsewhere.gp";
    EXPECT_FALSE(library.save(song).ok());
    EXPECT_FALSE(fs::exists(folderOf(song) / "song.json"));
}

TEST_F(SongLibraryTest, AddAudioFileNamesTheSongAfterTheFile) {
    struct Case {
        const char* file;
        std::optional<std::string> artist;
        const char* title;
        std::optional<std::string> expectedArtist;
    };
    // The first name loses its underscores and its bracketed note. In the second, the artist in
    // the file name beats the one passed in; in the third, the name holds no artist, so the passed
    // one is kept.
    const Case cases[] = {
        {"my_song_(official_video).mp3", std::nullopt, "my song", std::nullopt},
        {"Band - Song.MP3", "Someone", "Song", "Band"},
        {"Plain.Flac", "Someone", "Plain", "Someone"},
    };
    auto& library = openLibrary();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Every source has contents of its own, so a mixed-up copy would be noticed below.
        const auto source = outsideFile(c.file, std::string("audio of ") + c.file);
        const auto added = library.addAudioFile(source, std::nullopt, c.artist);
        ASSERT_TRUE(added.ok()) << added.error().message;
        EXPECT_EQ(added->title, c.title);
        EXPECT_EQ(added->artist, c.expectedArtist);
        // The stored file gets a fixed base name, and its extension is put in lower case: "Band -
        // Song.MP3" is stored as "original.mp3".
        const std::string extension = c.file == std::string("Plain.Flac") ? "flac" : "mp3";
        EXPECT_EQ(added->audioFileName, "original." + extension);
        EXPECT_EQ(readFile(folderOf(*added) / added->audioFileName), std::string("audio of ") + c.file);
        EXPECT_FALSE(added->stemsReady);
        EXPECT_TRUE(added->addedAt.has_value());
        // What the call returns is the song as it is listed, tidied title included, so callers
        // needn't look it up again.
        EXPECT_EQ(library.song(added->id), *added);
    }
    EXPECT_EQ(library.songs().size(), 3U);
}

TEST_F(SongLibraryTest, FailedAddLeavesNoFolderBehind) {
    auto& library = openLibrary();
    // Creates x.mp3 only to get an existing folder; missing.mp3 itself is never made.
    const auto missing = outsideFile("x.mp3", "").parent_path() / "missing.mp3";
    // Creating a file inside dir.mp3 makes that a directory with an audio file's extension, so
    // judging by the name alone would let it through.
    const auto folderSource = outsideFile("dir.mp3/inner", "").parent_path();
    for (const auto& source : {missing, folderSource}) {
        EXPECT_FALSE(library.addAudioFile(source).ok());
        // Hidden entries count as well, so a staging folder left behind by a failed add would be
        // caught here.
        EXPECT_TRUE(fs::is_empty(root()));
    }
}

TEST_F(SongLibraryTest, AddVideoKeepsRecordingEmptyAndTidiesTheAuthor) {
    auto& library = openLibrary();
    const auto video = library.addVideo("dQw4w9WgXcQ", "Paper Lanterns (Official Video)", "The Tidewaters - Topic");
    ASSERT_TRUE(video.ok());
    // An empty name marks a song without a recording of its own; the video's id stands in its
    // place.
    EXPECT_EQ(video->audioFileName, "");
    EXPECT_EQ(video->youtubeID, "dQw4w9WgXcQ");
    EXPECT_EQ(video->title, "Paper Lanterns");
    EXPECT_EQ(video->artist, "The Tidewaters");
    EXPECT_EQ(library.song(video->id), *video);

    // The artist named in the title beats the channel's name.
    const auto dashed = library.addVideo("abcdefghijk", "Band - Song", "Some ChannelVEVO");
    ASSERT_TRUE(dashed.ok());
    EXPECT_EQ(dashed->artist, "Band");
    EXPECT_EQ(dashed->title, "Song");

    // Once "VEVO" is taken off nothing is left of the author, and the song then gets no artist
    // rather than an empty one.
    const auto anonymous = library.addVideo("abcdefghijl", "Song", "VEVO");
    ASSERT_TRUE(anonymous.ok());
    EXPECT_FALSE(anonymous->artist.has_value());
}

TEST_F(SongLibraryTest, RemoveMovesTheFolderToTheTrashAndReportsSongsWithAnArtist) {
    // The spaces and the tab around the name show that the catalogue gets it trimmed, as "Band".
    const Song withArtist = makeSong("Song", "  Band\t");
    // An artist made up of blanks counts as none, so this removal isn't reported.
    const Song blankArtist = makeSong("Other", " ");
    const Song noArtist = makeSong("Third");
    for (const auto& s : {withArtist, blankArtist, noArtist}) storeSong(s);
    auto& library = openLibrary();

    const fs::path trash = temporaryHome() / ".local/share/Trash";
    for (const auto& s : {withArtist, blankArtist, noArtist}) {
        ASSERT_TRUE(library.remove(s).ok());
        EXPECT_FALSE(library.song(s.id).has_value());
        EXPECT_FALSE(fs::exists(folderOf(s)));
        EXPECT_TRUE(fs::exists(trash / "files" / s.id.toString() / "song.json"));
        // A desktop trash keeps each item in two parts, the thing itself under "files" and a note
        // under "info" with the same name plus .trashinfo. File managers need the note to restore
        // the item.
        EXPECT_TRUE(fs::exists(trash / "info" / (s.id.toString() + ".trashinfo")));
    }
    ASSERT_EQ(catalog.calls.size(), 1U);
    EXPECT_EQ(catalog.calls[0].path, "/v1/catalog/song-removed");
    EXPECT_EQ(catalog.calls[0].body.dump(), R"({"artist":"Band","title":"Song"})");
}

TEST_F(SongLibraryTest, RemovingASongWithoutAFolderStillReloads) {
    auto& library = openLibrary();
    const Song ghost = makeSong("Ghost");
    storeSong(ghost);  // appears on disk behind the library's back
    // Neither listed nor on disk, so there is nothing to move and the call succeeds. It still sets
    // off a reading of the folders, and that is what brings Ghost into the list.
    EXPECT_TRUE(library.remove(makeSong("Not there")).ok()) << "nothing is left to remove";
    EXPECT_TRUE(waitUntil([&] { return library.song(ghost.id).has_value(); })) << "read again off the main thread";
}

// The song to remove handed over as it stands in the list: the removal changes the list, and reads
// nothing of the caller's song after that (the song there then is another, or none).
TEST_F(SongLibraryTest, RemovingTheListsOwnSongReadsItBeforeTheListChanges) {
    const fs::path trash = temporaryHome() / ".local/share/Trash";
    struct Case {
        const char* name;
        std::function<void(const Song& first)> spoil;  // before the removal
        std::optional<std::string> error;               // none: removed
    };
    const Case cases[] = {
        {"its folder went behind the library's back", [&](const Song& first) { fs::remove_all(folderOf(first)); },
         std::nullopt},
        {"the trash can't take it, and its record on disk has another title",
         [&](const Song& first) {
             Song renamed = first;
             // "Zeta" sorts behind "Beta", so a fresh read would put another song in first place.
             // The message must still say "Alpha", which shows that the title was taken before the
             // list changed.
             renamed.title = "Zeta";
             writeFile(folderOf(first) / "song.json", *encodeSong(renamed));
             fs::remove_all(trash);
             writeFile(trash, "not a folder");
         },
         "Couldn't move “Alpha” to the trash: Not a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root, so the two songs stored below are the whole library
        // and Alpha is sure to come first.
        fs::remove_all(root());
        fs::remove_all(trash);
        const Song alpha = makeSong("Alpha", "Band");
        const Song beta = makeSong("Beta", "Band");
        storeSong(alpha);
        storeSong(beta);
        auto& library = openLibrary();
        ASSERT_EQ(library.songs().size(), 2U);
        ASSERT_EQ(library.songs()[0].id, alpha.id);
        c.spoil(alpha);

        // Passes a reference into the library's own list on purpose. Once the list is replaced,
        // that reference no longer stands for Alpha, so everything needed from it must be read
        // earlier.
        const auto removed = library.remove(library.songs()[0]);
        // Clears the obstacle before any ASSERT can leave the test.
        fs::remove_all(trash);
        if (c.error) {
            ASSERT_FALSE(removed.ok());
            EXPECT_EQ(removed.error().message, *c.error);
            EXPECT_TRUE(library.song(alpha.id));
        } else {
            EXPECT_TRUE(removed.ok()) << removed.error().message;
            EXPECT_FALSE(library.song(alpha.id));
        }
        EXPECT_TRUE(library.song(beta.id)) << "the song after it stays";
        EXPECT_TRUE(fs::exists(folderOf(beta) / "song.json"));
        // Empty in the first case too: the removal succeeds there, but no folder was moved, so
        // nothing is reported.
        EXPECT_TRUE(catalog.calls.empty());
    }
}

// A save whose writing and reading run on a worker: the list changes only once its future is done.
Result<void> savedOffMainThread(SongLibrary& library, const Song& song) {
    QFuture<Result<void>> saving = library.saveOffMainThread(song);
    EXPECT_TRUE(waitUntil([&] { return saving.isFinished(); }, std::chrono::seconds(10)));
    // Asking an unfinished future for its result would block the main thread, so a timeout is
    // turned into an error instead.
    return saving.isFinished() ? saving.result() : Result<void>(makeError("test", "not finished"));
}

TEST_F(SongLibraryTest, SaveOffTheMainThreadWritesReloadsOnceAndRefusesWhatSaveRefuses) {
    auto& library = openLibrary();
    int changes = 0;
    QObject::connect(&library, &SongLibrary::songsChanged, [&changes] { ++changes; });
    Song song = makeSong("Band - Song");
    song.addedAt.reset();
    fs::create_directories(folderOf(song));

    ASSERT_TRUE(savedOffMainThread(library, song).ok());
    EXPECT_EQ(changes, 1);
    const auto copy = library.song(song.id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->title, "Song");  // the load-time tidying ran on the worker too
    EXPECT_EQ(*decodeSong(readFile(folderOf(song) / "song.json")), *copy);

    Song unsafe = makeSong("Unsafe");
    fs::create_directories(folderOf(unsafe));
    unsafe.tabFileName = "../../elsewhere.gp";
    // Its folder is never created, and the save must refuse it rather than create one.
    Song noFolder = makeSong("No folder");
    for (const Song& refused : {unsafe, noFolder}) {
        EXPECT_FALSE(savedOffMainThread(library, refused).ok()) << refused.title;
        EXPECT_FALSE(fs::exists(folderOf(refused) / "song.json")) << refused.title;
        EXPECT_FALSE(library.song(refused.id).has_value()) << refused.title;
    }
    EXPECT_EQ(changes, 1);  // a failed save swaps in nothing
}

TEST_F(SongLibraryTest, AListReadOffTheMainThreadIsReadAgainWhenTheMainThreadSavedMeanwhile) {
    auto& library = openLibrary();
    const Song early = makeSong("Early");
    const Song meanwhile = makeSong("Meanwhile");
    fs::create_directories(folderOf(early));
    fs::create_directories(folderOf(meanwhile));

    // The worker writes and reads its list; before the main thread swaps it in, a save on the main
    // thread adds a song that list cannot hold.
    std::atomic<bool> written = false;
    // The write is handed over as a function, which lets the test raise a flag the moment the
    // record is on disk.
    QFuture<Result<void>> saving = library.changeOffMainThread(
        [&] {
            auto result = SongLibrary::writeSongRecord(folderOf(early), early);
            written = true;
            return result;
        },
        early);
    while (!written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker's read of a tiny library is done
    // The main thread has run no events since the worker began, so the worker's list is still
    // waiting to be swapped in. This save makes it out of date.
    ASSERT_TRUE(library.save(meanwhile).ok());
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(saving.result().ok());
    EXPECT_TRUE(library.song(early.id).has_value());
    // Missing if the worker's older list were simply swapped in. Having both songs shows that the
    // folders were read again.
    EXPECT_TRUE(library.song(meanwhile.id).has_value());
}

// A worker reads a record, changes it and writes it back (the metadata back-fill). A save the main
// thread makes meanwhile (the user renames the song) must not be overwritten by the worker's older read.
TEST_F(SongLibraryTest, AChangeMadeOnAWorkerKeepsASaveTheMainThreadMadeMeanwhile) {
    auto& library = openLibrary();
    const Song song = makeSong("Old Name");
    fs::create_directories(folderOf(song));
    ASSERT_TRUE(library.save(song).ok());

    std::atomic<bool> changing = false;
    std::atomic<bool> savedMeanwhile = false;
    std::vector<SongLibrary::SongChange> changes;
    // Runs on the worker with the record as just read from disk, and the song is written back
    // after it returns.
    changes.emplace_back(song.id, [&](Song& read) {
        read.album = "Harbour Nights";
        changing = true;
        // Holds the read copy until the main thread's save is done, or half a second when that save
        // has to wait for this change to be written first.
        for (int i = 0; i < 500 && !savedMeanwhile; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QFuture<void> writing = library.changeSongsOffMainThread(std::move(changes));
    while (!changing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken from the list while the worker is still holding its own copy, so the two now differ:
    // one has the new album, the other the new title.
    Song renamed = *library.song(song.id);
    renamed.title = "New Name";
    // Either order is allowed. The save may wait until the worker has written, in which case the
    // loop above runs out after about half a second, or it may go first, and then the worker must
    // not put its older copy over it.
    ASSERT_TRUE(library.save(renamed).ok());
    savedMeanwhile = true;
    ASSERT_TRUE(waitUntil([&] { return writing.isFinished(); }, std::chrono::seconds(10)));
    // Lets events still queued for the main thread arrive, so that a late swap of the list would
    // show in the checks below.
    spinEvents();

    EXPECT_EQ(library.song(song.id)->title, "New Name");
    EXPECT_EQ(decodeSong(readFile(folderOf(song) / "song.json"))->title, "New Name") << "the rename was overwritten";
}

}  // namespace
