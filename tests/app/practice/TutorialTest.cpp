// Seeding the built-in tutorial songs into a library from a resource tree each test writes, the
// manifest's strict reading, finding the tutorial song, and the tour's step values.

#include <chrono>
#include <filesystem>
#include <string>

#include <QFuture>
#include <gtest/gtest.h>

#include "app/practice/Tutorial.h"
#include "app/shell/Settings.h"
#include "core/WholeFile.h"
#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"
#include "shared/GuitarProFile.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// Checks how the tutorial's songs get from a resource tree into a library, and how the tutorial
// song and the tour's steps are looked up. The seeding tests write song folders into a temporary
// tree, start the seeding, wait for its future and then inspect the library, its folder on disk
// and the flag in the settings that records a completed run. That flag outlives a run, so a test
// that seeds afresh with the same settings must remove it first. The remaining tests call the
// manifest reader, the song lookup and the step functions directly, without seeding anything.
const char* const kID = "7E5A1C00-0000-4000-8000-0000000000A1";
const char* const kOtherID = "7E5A1C00-0000-4000-8000-0000000000A2";

// Joins the pieces into JSON text without escaping them, so the arguments must not contain quotes
// or backslashes. `more` is placed just before the closing brace and has to bring its own leading
// comma, as in `, "year": "1909"`.
std::string manifest(const std::string& id, const std::string& title, const std::string& artist = "Tutor",
                     const std::string& more = "") {
    return R"({"id": ")" + id + R"(", "title": ")" + title + R"(", "artist": ")" + artist +
           R"(", "tabOffset": 0.25)" + more + "}";
}

// Short recordings made once per run: a mono 22.05 kHz and a stereo 44.1 kHz AAC file.
class Recordings {
public:
    // Made at the first call and kept until the program ends, so the encoder runs twice per run
    // however many songs are written.
    static const Recordings& get() {
        static const Recordings recordings;
        return recordings;
    }
    fs::path mono() const { return folder_ / "mono.m4a"; }
    fs::path stereo() const { return folder_ / "stereo.m4a"; }

private:
    // The two files differ in both rate and channel count, which lets a test tell whether a stem
    // kept its own format or was converted to a common one.
    Recordings() {
        make(mono(), 22050, 1);
        make(stereo(), 44100, 2);
    }
    // Encodes half a second of a 330 Hz tone. Needs the ffmpeg program on the machine running the
    // tests.
    static void make(const fs::path& file, int rate, int channels) {
        runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=330:sample_rate=" + std::to_string(rate) + ":duration=0.5", "-ac",
                    std::to_string(channels), "-c:a", "aac", "-b:a", "64k", file.string()});
    }
    TemporaryFolder folder_;
};

// A resource song folder: manifest, tab, recording and stems guitar, bass and notes.txt.
fs::path writeSongAt(const fs::path& song, const std::string& manifestText) {
    // Creates the song's folder as well, being the parent of the stems folder, so the files below
    // have somewhere to go.
    fs::create_directories(song / "stems");
    writeFile(song / "song.json", manifestText);
    fs::copy_file(fixturesDir() / "guitar-pro" / "alphatab.gp", song / "tab.gp");
    fs::copy_file(Recordings::get().stereo(), song / "original.m4a");
    // Guitar is the mono 22.05 kHz file and bass the stereo 44.1 kHz one; the seeding test expects
    // exactly these formats back.
    fs::copy_file(Recordings::get().mono(), song / "stems" / "guitar.m4a");
    fs::copy_file(Recordings::get().stereo(), song / "stems" / "bass.m4a");
    writeFile(song / "stems" / "notes.txt", "not a stem");
    return song;
}

// Holds one library, one resource tree and one settings file per test. The tutorial folder does
// not exist until writeSong first creates it, which the test of a missing folder relies on.
class TutorialTest : public ::testing::Test {
protected:
    fs::path tutorial() const { return resources_ / "Tutorial"; }

    fs::path writeSong(const std::string& folder, const std::string& manifestText) const {
        return writeSongAt(tutorial() / folder, manifestText);
    }

    void seed() {
        QFuture<void> done = Tutorial::addSongs(library(), settings_, tutorial());
        // A failed assertion here leaves only this helper, not the test that called it, so the
        // test goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    }

    // Opens the library at the first call and returns the same one afterwards. A test can
    // therefore put songs or leftover folders on disk beforehand and have the library find them
    // when it opens.
    SongLibrary& library() { return fixture_.openedLibrary ? *fixture_.openedLibrary : fixture_.openLibrary(); }

    // Entries of the library root, hidden ones included.
    std::vector<std::string> rootEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fixture_.root())) names.push_back(entry.path().filename());
        // A directory is listed in no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    LibraryFixture fixture_;
    TemporaryFolder resources_;
    TemporaryFolder config_;
    // Must stay below config_: members are initialised in the order of their declaration, and the
    // path is built from that folder.
    Settings settings_{QString::fromStdString((config_ / "settings.conf").string())};
};

TEST_F(TutorialTest, SeedsTheGreatestFolderFirstAndSkipsAnIdAlreadyAdded) {
    // Both folders carry the same id, so only one can come in. The title tells which: "From Song2"
    // means the greater folder name was taken first.
    writeSong("Song1", manifest(kID, "From Song1"));
    const fs::path song2 = writeSong(
        "Song2", manifest(kID, "From Song2", "Tutor",
                          R"(, "credit": "Traditional", "year": "1909", "visibleTracks": [0, 2],
                             "syncPoints": [{"audioTime": 1.5, "tabTime": 1.0, "bar": 1}])"));
    // Same name as the guitar stem but in capitals. It must not turn up as a stem of its own.
    fs::copy_file(Recordings::get().mono(), song2 / "stems" / "GUITAR.M4A");
    const Date before = Date::now();

    seed();

    ASSERT_EQ(library().songs().size(), 1U);
    const Song& song = library().songs()[0];
    EXPECT_EQ(song.id.toString(), kID);
    EXPECT_EQ(song.title, "From Song2");
    EXPECT_EQ(song.artist, "Tutor");
    EXPECT_TRUE(song.stemsReady);
    EXPECT_EQ(song.audioFileName, "original.m4a");
    EXPECT_EQ(song.tabFileName, "tab.gp");
    EXPECT_EQ(song.tabOffset, 0.25);
    // An offset taken from a manifest counts as set by hand.
    EXPECT_EQ(song.offsetSource, Song::OffsetSource::manual);
    EXPECT_EQ(song.metadataLookedUp, true);
    EXPECT_EQ(song.credit, "Traditional");
    EXPECT_EQ(song.year, "1909");
    EXPECT_EQ(song.visibleTracks, (std::vector<int>{0, 2}));
    ASSERT_TRUE(song.syncPoints);
    EXPECT_EQ(*song.syncPoints, (std::vector<SyncPoint>{SyncPoint::make(1.5, 1.0, 1)}));
    ASSERT_TRUE(song.addedAt);
    // The date is the moment of seeding, so it has to lie between the one noted before the run and
    // now.
    EXPECT_GE(*song.addedAt, before);
    EXPECT_LE(*song.addedAt, Date::now());
    // Whatever the manifest does not mention stays unset and is not filled with empty values.
    EXPECT_FALSE(song.album || song.genre || song.artworkURL || song.lastPlayedAt || song.editedFields ||
                 song.youtubeID || song.trickySections);

    // Stems: the two m4a files, at their own rate and channel count; notes.txt and GUITAR.M4A not.
    const fs::path folder = fixture_.root() / kID;
    std::vector<std::string> stems;
    for (const auto& entry : fs::directory_iterator(folder / "stems")) stems.push_back(entry.path().filename());
    std::sort(stems.begin(), stems.end());
    // Stems are stored as .caf under the name they had, so guitar.m4a becomes guitar.caf.
    EXPECT_EQ(stems, (std::vector<std::string>{"bass.caf", "guitar.caf"}));
    auto guitar = StemFileReader::open(folder / "stems" / "guitar.caf");
    auto bass = StemFileReader::open(folder / "stems" / "bass.caf");
    ASSERT_TRUE(guitar && bass);
    EXPECT_EQ(guitar->format().sampleRate, 22050);
    EXPECT_EQ(guitar->format().channels, 1);
    EXPECT_EQ(bass->format().sampleRate, 44100);
    EXPECT_EQ(bass->format().channels, 2);
    // Frames divided by the rate give seconds: 11025 frames at 22050 Hz are 0.5. The tolerance of
    // 0.01 s is about 220 frames.
    EXPECT_NEAR(static_cast<double>(guitar->frameCount()) / 22050, 0.5, 0.01);
    EXPECT_TRUE(fs::exists(folder / "tab.gp"));
    EXPECT_TRUE(fs::exists(folder / "original.m4a"));

    EXPECT_TRUE(settings_.value(keys::tutorialSongsAdded));
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{kID}));  // no staging folder left
}

// The resource folder still holds the song at the second run and the library no longer does, so
// only the memory of the first run can keep it out.
TEST_F(TutorialTest, ADeletedSongIsNotAddedAgain) {
    writeSong("Song", manifest(kID, "Tutorial"));
    seed();
    ASSERT_EQ(library().songs().size(), 1U);
    ASSERT_TRUE(library().remove(library().songs()[0]).ok());
    ASSERT_TRUE(library().songs().empty());

    seed();
    EXPECT_TRUE(library().songs().empty());
}

TEST_F(TutorialTest, WithoutTheFolderNothingHappensAndTheFlagStaysUnset) {
    seed();
    EXPECT_TRUE(library().songs().empty());
    // Asks whether the key exists at all, not whether it is true: a run that found no folder must
    // not record anything, or the songs would be missed for good once the folder appears.
    EXPECT_FALSE(settings_.contains(keys::tutorialSongsAdded));

    // Once the folder is there, the next start adds its songs.
    writeSong("Song", manifest(kID, "Tutorial"));
    seed();
    EXPECT_EQ(library().songs().size(), 1U);
}

TEST_F(TutorialTest, ALeftoverFolderAtTheDestinationIsReplaced) {
    writeSong("Song", manifest(kID, "Tutorial"));
    // A folder with the song's id as its name but no song in it, present before the library opens.
    fs::create_directories(fixture_.root() / kID / "stems");
    writeFile(fixture_.root() / kID / "stale.txt", "left over");
    // A leftover stem is the harder case: if the new files were merely copied over the old folder,
    // it would sit among the song's stems.
    writeFile(fixture_.root() / kID / "stems" / "vocals.caf", "left over");

    seed();
    ASSERT_EQ(library().songs().size(), 1U);
    EXPECT_FALSE(fs::exists(fixture_.root() / kID / "stale.txt"));
    EXPECT_FALSE(fs::exists(fixture_.root() / kID / "stems" / "vocals.caf"));
    EXPECT_TRUE(fs::exists(fixture_.root() / kID / "stems" / "guitar.caf"));
}

// A song that cannot be built completely leaves nothing in the library root; the others still come in.
TEST_F(TutorialTest, BrokenEntriesAreSkippedAndLeaveNothingBehind) {
    // Each case takes a complete song folder and damages one thing in it, so a failure points to
    // that thing alone.
    struct Case {
        const char* name;
        std::function<void(const fs::path& song)> breakIt;
    };
    const std::vector<Case> cases = {
        {"missing tab", [](const fs::path& s) { fs::remove(s / "tab.gp"); }},
        {"missing recording", [](const fs::path& s) { fs::remove(s / "original.m4a"); }},
        {"corrupt stem", [](const fs::path& s) { writeFile(s / "stems" / "bass.m4a", std::string(4096, 'x')); }},
        {"corrupt recording", [](const fs::path& s) { writeFile(s / "original.m4a", "not audio"); }},
        {"no stems folder", [](const fs::path& s) { fs::remove_all(s / "stems"); }},
        {"manifest not JSON", [](const fs::path& s) { writeFile(s / "song.json", "{ not json"); }},
        {"manifest without tabOffset",
         [](const fs::path& s) { writeFile(s / "song.json", R"({"id": ")" + std::string(kOtherID) +
                                                                R"(", "title": "B", "artist": "Tutor"})"); }},
        {"manifest with a numeric year",
         [](const fs::path& s) { writeFile(s / "song.json", manifest(kOtherID, "B", "Tutor", R"(, "year": 1909)")); }},
        {"no song.json", [](const fs::path& s) { fs::remove(s / "song.json"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own library and resource tree, so what one leaves behind cannot hide
        // or cause a failure in the next. Only settings_ is shared.
        LibraryFixture fixture;
        TemporaryFolder resources;
        const auto write = [&](const std::string& folder, const std::string& text) {
            return writeSongAt(resources / "Tutorial" / folder, text);
        };
        // Greater names are taken first, so the broken "B" has its turn before "A". That "Good"
        // still arrives shows that a failure does not end the run.
        write("A", manifest(kID, "Good"));
        c.breakIt(write("B", manifest(kOtherID, "Broken")));
        // A plain file among the song folders has to be passed over too.
        writeFile(resources / "Tutorial" / "C-a-file", "an entry that is a file");

        SongLibrary& lib = fixture.openLibrary();
        QFuture<void> done = Tutorial::addSongs(lib, settings_, resources / "Tutorial");
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));

        ASSERT_EQ(lib.songs().size(), 1U);
        EXPECT_EQ(lib.songs()[0].title, "Good");
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(fixture.root())) entries.push_back(entry.path().filename());
        // Just the good song's folder, hidden entries included, so neither a half-built song nor a
        // staging folder may remain.
        EXPECT_EQ(entries, (std::vector<std::string>{kID}));
        // The settings are shared between the cases. With the flag still set, the next case would
        // seed nothing and find an empty library.
        settings_.remove(keys::tutorialSongsAdded);
    }
}

TEST_F(TutorialTest, ASongWithTheSameTitleAndArtistIsNotAddedTwice) {
    Song mine = makeSong("Swing Low", "Tutor");
    // Stored before the library is first opened, so that it is among the songs the library starts
    // with.
    fixture_.storeSong(mine);
    Song otherArtist = makeSong("Other", "Someone");
    fixture_.storeSong(otherArtist);
    writeSong("A", manifest(kID, "Swing Low", "Tutor"));
    // The title matches a song already there but the artist does not. Both must be equal for a
    // song to count as present, so this one is added.
    writeSong("B", manifest(kOtherID, "Other", "Someone else"));

    seed();
    // The two songs stored above and "B".
    ASSERT_EQ(library().songs().size(), 3U);
    EXPECT_FALSE(library().song(*Uuid::parse(kID)));
    EXPECT_TRUE(library().song(*Uuid::parse(kOtherID)));
    // Leaving out a song the user already has is a completed run, so the flag is set.
    EXPECT_TRUE(settings_.value(keys::tutorialSongsAdded));
}

TEST_F(TutorialTest, CancellingStopsBeforeTheNextSongAndLeavesTheFlagUnset) {
    writeSong("A", manifest(kID, "A"));
    writeSong("B", manifest(kOtherID, "B"));
    QFuture<void> done = Tutorial::addSongs(library(), settings_, tutorial());
    // Called right after the start, when the first song may or may not be under way.
    done.cancel();
    // Cancelling is only a request. The child object with this name stands for work still going
    // on, so the library is not looked at until it has gone.
    ASSERT_TRUE(waitUntil([&] { return library().findChildren<QObject*>("tutorialSeeding").isEmpty(); }));
    // A song already begun may still be finished, so one is allowed; a second would mean that
    // cancelling had no effect between songs.
    EXPECT_LE(library().songs().size(), 1U);
    EXPECT_FALSE(settings_.contains(keys::tutorialSongsAdded));
    // Staging folders start with a dot, and a cancelled run must not leave one behind.
    for (const auto& name : rootEntries()) EXPECT_NE(name.front(), '.');

    seed();  // the next start finishes the job
    // Holds whether the cancelled run added no song or one: the second run adds what is missing
    // and no song twice.
    EXPECT_EQ(library().songs().size(), 2U);
    EXPECT_TRUE(settings_.value(keys::tutorialSongsAdded));
}

// The song the application ships, from the resource folder, seeded as a new user's first start would.
TEST_F(TutorialTest, TheShippedSongSeedsWithStemsAsLongAsItsRecording) {
    const fs::path shipped = Tutorial::resourceFolder();
    std::vector<fs::path> songs;
    for (const auto& entry : fs::directory_iterator(shipped)) songs.push_back(entry.path());
    // Counts every entry, files included, so a stray file in the resource folder fails the test as
    // well.
    ASSERT_EQ(songs.size(), 1U);
    auto text = readWholeFile(songs[0] / "song.json");
    ASSERT_TRUE(text);
    // Inside this test the name hides the helper function manifest() above.
    auto manifest = Tutorial::Manifest::decode(*text);
    ASSERT_TRUE(manifest) << manifest.error().message;
    // The application looks its tutorial song up by these values, so the shipped manifest and the
    // constants in the code have to change together.
    EXPECT_EQ(manifest->id, Tutorial::songID());
    EXPECT_EQ(manifest->title, Tutorial::songTitle);
    EXPECT_EQ(manifest->artist, Tutorial::songArtist);
    EXPECT_EQ(manifest->credit, "Traditional, arranged for Harmolade.");
    EXPECT_FALSE(manifest->visibleTracks);
    EXPECT_TRUE(isGuitarPro(songs[0] / "tab.gp"));

    // Takes the shipped folder and not the test's own resource tree, but adds to the same
    // temporary library.
    QFuture<void> done = Tutorial::addSongs(library(), settings_, shipped);
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    const auto song = Tutorial::song(library());
    ASSERT_TRUE(song);
    EXPECT_EQ(song->id, Tutorial::songID());
    const auto stems = library().stems(*song);
    std::vector<std::string> names;
    for (const auto& [name, file] : stems) names.push_back(name);
    // Compared without sorting, so this also relies on the library handing out its stems in order
    // of name.
    EXPECT_EQ(names, (std::vector<std::string>{"bass", "drums", "guitar", "other", "piano", "vocals"}));
    const auto recording = audioDuration(library().folder(song->id) / "original.m4a");
    ASSERT_TRUE(recording);
    for (const auto& [name, file] : stems) {
        auto reader = StemFileReader::open(file);
        ASSERT_TRUE(reader) << name;
        // A millisecond is about 44 frames at 44.1 kHz. One AAC packet of 1024 frames lasts about
        // 23 ms, so a stem with even a single packet of padding too much would fail here.
        EXPECT_NEAR(static_cast<double>(reader->frameCount()) / reader->format().sampleRate, *recording, 0.001) << name;
    }
}

// ---- the manifest ----

TEST(TutorialManifest, DecodesStrictly) {
    struct Case {
        const char* json;
        bool reads;
    };
    const std::string id = kID;
    // Id, title, artist and tabOffset are required and must have the right type; 0 and 1.5 are
    // both numbers, "0" is not. Unknown keys are ignored and a null optional field counts as
    // absent. An optional field of the wrong type is not dropped but fails the whole manifest,
    // down to a single 1.5 among the track numbers or a sync point with fields missing.
    const std::vector<Case> cases = {
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": 0})", true},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": 1.5,
             "album": null, "unknown": [1, 2]})", true},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "tabOffset": 0})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A"})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": "0"})", false},
        {R"({"id": "not a uuid", "title": "T", "artist": "A", "tabOffset": 0})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": 5, "artist": "A", "tabOffset": 0})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": 0,
             "visibleTracks": [0, 1.5]})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": 0,
             "syncPoints": {"audioTime": 1}})", false},
        {R"({"id": "7E5A1C00-0000-4000-8000-0000000000A1", "title": "T", "artist": "A", "tabOffset": 0,
             "syncPoints": [{"audioTime": 1}]})", false},
        {R"([1, 2])", false},
        {R"()", false},
    };
    for (const auto& c : cases) {
        // Puts the JSON text into the failure message, as the cases have no names.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Tutorial::Manifest::decode(c.json).ok(), c.reads);
    }
}

// ---- finding the tutorial song ----

TEST(TutorialSong, PrefersTheIdAndFallsBackOnlyToReadyStems) {
    Song lookalike = makeSong("Swing Low", std::string(Tutorial::songArtist));
    lookalike.stemsReady = true;
    // Shares only the id with the tutorial song: a user may have changed both title and artist,
    // and it must still be found.
    Song real = makeSong("Renamed by the user", "Someone");
    real.id = Tutorial::songID();
    Song unready = lookalike;
    // The copies below get ids of their own, so each stays a separate song that differs from the
    // lookalike in just one further respect.
    unready.id = Uuid::random();
    unready.stemsReady = false;
    Song otherArtist = lookalike;
    otherArtist.id = Uuid::random();
    // A different spelling of the artist does not count as a match.
    otherArtist.artist = "harmolade tutorial";
    Song noArtist = lookalike;
    noArtist.id = Uuid::random();
    noArtist.artist.reset();

    // The lookalike comes first in the list, so finding the other one shows that the id outweighs
    // position.
    EXPECT_EQ(Tutorial::song(std::vector<Song>{lookalike, real})->id, Tutorial::songID());
    // The song without ready stems is passed over although it comes first.
    EXPECT_EQ(Tutorial::song(std::vector<Song>{unready, lookalike})->id, lookalike.id);
    // With no id match and no full lookalike the result is empty, not the nearest candidate.
    EXPECT_FALSE(Tutorial::song(std::vector<Song>{unready, otherArtist, noArtist}));
    EXPECT_FALSE(Tutorial::song(std::vector<Song>{}));
}

TEST(TutorialSong, BuiltInIdsShareTheirPrefix) {
    EXPECT_EQ(Tutorial::songID().toString(), "7E5A1C00-0000-4000-8000-000000000001");
    EXPECT_TRUE(Tutorial::isBuiltIn(Tutorial::songID()));
    // Written in lower case to show that the case of the digits does not matter. An id ending in
    // 0f still belongs to the built-in ones, while 10, one higher, does not, so the second to last
    // digit is part of the prefix.
    EXPECT_TRUE(Tutorial::isBuiltIn(*Uuid::parse("7e5a1c00-0000-4000-8000-00000000000f")));
    EXPECT_FALSE(Tutorial::isBuiltIn(*Uuid::parse("7E5A1C00-0000-4000-8000-000000000010")));
    EXPECT_FALSE(Tutorial::isBuiltIn(Uuid::random()));
}

// ---- the tour's steps ----

TEST(TutorialStep, RawValuesAndNames) {
    // The numbers are spelled out and not taken from the code, so inserting or reordering a step
    // shows up here as a change of the raw values.
    const std::vector<std::pair<int, const char*>> steps = {{0, "play"},   {1, "muteGuitar"}, {2, "select"},
                                                            {3, "slowDown"}, {4, "tricky"},   {5, "tracks"},
                                                            {6, "sync"}};
    for (const auto& [raw, name] : steps) {
        const auto step = Tutorial::step(raw);
        ASSERT_TRUE(step) << raw;
        EXPECT_EQ(Tutorial::rawValue(*step), raw);
        EXPECT_EQ(Tutorial::name(*step), name);
        // The list of all steps is in the order of the raw values, so a raw value can serve as an
        // index into it.
        EXPECT_EQ(Tutorial::allSteps[static_cast<std::size_t>(raw)], *step);
    }
    // The values just outside 0 to 6 and some far away yield no step, so a number from elsewhere
    // can be passed in without a range check first.
    for (const int raw : {-1, 7, 8, 1000, -1000}) EXPECT_FALSE(Tutorial::step(raw)) << raw;
}

}  // namespace
