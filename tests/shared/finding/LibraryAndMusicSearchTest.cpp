// The searches over the library's own songs and over the music player's library: how the text
// matches, the hits they make, and how the music library's one read is waited for.

#include <chrono>
#include <thread>

#include <QFile>
#include <gtest/gtest.h>

#include "shared/finding/HarmoladeLibrarySearch.h"
#include "shared/finding/MusicAppSearch.h"
#include "tests/shared/finding/FakeMusicSource.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// Blocks until the search ends. A failure is reported to gtest and comes back as no hits, so a
// test that expects an empty answer still fails when the search went wrong. The empty second
// argument is a stop token that can never be triggered.
std::vector<FoundSong> hitsOf(const SongSearchProvider& provider, const QString& text) {
    const SearchAnswer answer = provider.find(text, {}).result();
    if (const auto* failure = std::get_if<SearchFailure>(&answer)) {
        ADD_FAILURE() << "failed: " << failure->text.toStdString();
        return {};
    }
    return std::get<std::vector<FoundSong>>(answer);
}

// The counterpart of hitsOf() for searches that have to fail. An answer with songs gives a
// placeholder text instead, which then shows up in the caller's failed comparison.
QString failureOf(const SongSearchProvider& provider, const QString& text) {
    const SearchAnswer answer = provider.find(text, {}).result();
    const auto* failure = std::get_if<SearchFailure>(&answer);
    return failure ? failure->text : QStringLiteral("(no failure)");
}

// The id is random on each call, so songs of the same title are still told apart.
Song song(const QString& title, std::optional<QString> artist = {}, std::optional<QString> album = {}) {
    Song s;
    s.id = Uuid::random();
    s.title = title.toStdString();
    if (artist) s.artist = artist->toStdString();
    if (album) s.album = album->toStdString();
    return s;
}

// The ids count up over the whole test run, so items in one library never share one unless a test
// sets it. The length is in milliseconds: 200000 comes out as 200.0 seconds in a hit.
MusicItem item(const QString& title, std::optional<QString> artist = {}, std::optional<QString> album = {}) {
    static std::uint64_t nextID = 1;
    MusicItem i;
    i.persistentID = nextID++;
    i.title = title;
    i.artist = std::move(artist);
    i.album = std::move(album);
    i.totalTime = 200000;
    return i;
}

// Each call makes a load of its own, and with it a separate read. Searches share a read only when
// they are given the same load.
std::shared_ptr<MusicLibraryLoad> loadOf(std::shared_ptr<FakeMusicSource> source) {
    return std::make_shared<MusicLibraryLoad>(std::move(source));
}

}  // namespace

// Every row runs through both searches, so a change to the matching in just one of them fails
// here.
TEST(LibraryAndMusicSearch, MatchTheSameWayWordsAgainstTitleArtistAndAlbum) {
    // Both strings look alike on screen, but this one holds a single code point for the accented
    // letter and the next holds an e followed by a combining accent. They match only if text and
    // fields are brought to the same form first.
    const QString cafeNFC = QStringLiteral("Caf\u00E9");
    const QString cafeNFD = QStringLiteral("Cafe\u0301");
    struct Case {
        const char* why;
        QString text;
        QString title;
        std::optional<QString> artist;
        std::optional<QString> album;
        bool found;
    };
    // Each word has to be part of some field, but not all of the same one: "let beatles" takes its
    // words from title and artist, while "let stones" fails because no field has "stones". The
    // "bebeatles" row guards against gluing the fields together, as "Let It Be" and "Beatles"
    // joined without a gap would contain it. Only blanks split words, so "let\tit" is a single
    // word that needs the tab in the title.
    const Case cases[] = {
        {"words across fields, any order", "let beatles", "Let It Be", "The Beatles", std::nullopt, true},
        {"reversed order", "beatles let", "Let It Be", "The Beatles", std::nullopt, true},
        {"case ignored", "LET it BE", "let it be", std::nullopt, std::nullopt, true},
        {"part of a longer word", "eatl", "Let It Be", "The Beatles", std::nullopt, true},
        {"the album counts", "naked", "Let It Be", "The Beatles", "Let It Be... Naked", true},
        {"every word must be there", "let stones", "Let It Be", "The Beatles", std::nullopt, false},
        {"accents are not folded", "cafe", cafeNFC, std::nullopt, std::nullopt, false},
        {"composed text finds decomposed", cafeNFC, cafeNFD, std::nullopt, std::nullopt, true},
        {"decomposed text finds composed", cafeNFD, cafeNFC, std::nullopt, std::nullopt, true},
        {"accented capitals lower-case", QStringLiteral("\u00C9T\u00C9"), QStringLiteral("L'\u00E9t\u00E9"),
         std::nullopt, std::nullopt, true},
        {"a tab stays inside its word", "let\tit", "Let It Be", std::nullopt, std::nullopt, false},
        {"a tab matches a tab", "let\tit", "Let\tIt Be", std::nullopt, std::nullopt, true},
        {"runs of blanks split once", "  let   be ", "Let It Be", std::nullopt, std::nullopt, true},
        {"a word does not reach across fields", "bebeatles", "Let It Be", "Beatles", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const HarmoladeLibrarySearch library({song(c.title, c.artist, c.album)});
        EXPECT_EQ(hitsOf(library, c.text).size(), c.found ? 1u : 0u) << "library: " << c.why;

        // A load keeps what it read first, so each row needs a new source and a new load to see
        // its own song.
        auto source = std::make_shared<FakeMusicSource>(openedLibrary({item(c.title, c.artist, c.album)}));
        const MusicAppSearch music(loadOf(source));
        EXPECT_EQ(hitsOf(music, c.text).size(), c.found ? 1u : 0u) << "music: " << c.why;
    }
}

// Forty matches go past the 25 at which the music search stops, which shows that no such limit
// applies here. The 41st song matches "band" but not "blues" and has to stay out.
TEST(LibraryAndMusicSearch, LibraryHitsAreTheSongsThemselvesWithoutLimit) {
    std::vector<Song> songs;
    for (int i = 0; i < 40; ++i) songs.push_back(song(QStringLiteral("Blues %1").arg(i), "Band", "Record"));
    songs.push_back(song("Other Song", "Band"));
    // Only the first song gets a cover, so the first two hits cover both the set and the absent
    // address.
    songs[0].artworkURL = "https://art.example/cover.jpg";
    const HarmoladeLibrarySearch library(songs);

    EXPECT_EQ(library.id(), "library");
    EXPECT_EQ(library.name(), "Already in Harmolade");
    EXPECT_EQ(library.symbol(), "guitars");

    const std::vector<FoundSong> hits = hitsOf(library, "blues band");
    ASSERT_EQ(hits.size(), 40u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // The id's text has to be in capitals already, because it becomes part of the hit's id as
        // it stands.
        const QString upper = QString::fromStdString(songs[i].id.toString());
        EXPECT_EQ(upper, upper.toUpper());
        EXPECT_EQ(hits[i].id, "library/" + upper);
        EXPECT_EQ(hits[i].title, QStringLiteral("Blues %1").arg(i));
        EXPECT_EQ(hits[i].origin, FoundSong::Origin(FoundSong::Library{songs[i].id}));
        // A library hit leaves length and detail absent rather than zero or blank.
        EXPECT_FALSE(hits[i].duration);
        EXPECT_FALSE(hits[i].detail);
    }
    EXPECT_EQ(hits[0].artist, "Band");
    EXPECT_EQ(hits[0].album, "Record");
    EXPECT_EQ(hits[0].artworkURL, QUrl("https://art.example/cover.jpg"));
    EXPECT_FALSE(hits[1].artworkURL);
}

// One item for each reason a song can or can't be added. The order of the items matters, because
// the hits are checked by position.
TEST(LibraryAndMusicSearch, MusicHitsSayWhetherTheSongCanBeAdded) {
    TemporaryFolder folder;
    // The file has to exist on disk: whether a song can be added depends on that, not just on its
    // location.
    writeFile(folder / "Here.flac", "audio");

    MusicItem here = item("Here", "Band", "Record");
    here.location = QUrl::fromLocalFile(QString::fromStdString((folder / "Here.flac").string()));
    here.totalTime = 185900;
    // The largest unsigned 64-bit value. Passed through a signed type, it would turn into -1 in
    // the hit's id.
    here.persistentID = 18446744073709551615ull;
    MusicItem protectedSong = item("Protected", "Band");
    // Nothing is written at this path, yet the hit has to give protection as the reason, so
    // protection is decided before the file is looked for.
    protectedSong.location = QUrl::fromLocalFile("/music/Protected.m4p");
    protectedSong.isDRMProtected = true;
    // Protected and without a location: the reason stays the same, but there is no file name to
    // take a type from.
    MusicItem protectedNowhere = item("Protected Stream", "Band");
    protectedNowhere.isDRMProtected = true;
    MusicItem cloud = item("Cloud Free");
    MusicItem deleted = item("Deleted", std::nullopt, "Record");
    // A path inside the folder that is never written. The hit still says MP3, because the type
    // comes from the name and not from the file.
    deleted.location = QUrl::fromLocalFile(QString::fromStdString((folder / "gone.mp3").string()));
    MusicItem folderLocation = item("Folder");
    folderLocation.location = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));

    auto source = std::make_shared<FakeMusicSource>(
        openedLibrary({here, protectedSong, protectedNowhere, cloud, deleted, folderLocation}));
    const MusicAppSearch music(loadOf(source));
    EXPECT_EQ(music.id(), "music");
    EXPECT_EQ(music.name(), "Music library");
    EXPECT_EQ(music.symbol(), "music.note");

    // Each of the six titles contains an "e", so every item comes back in the order given.
    const std::vector<FoundSong> hits = hitsOf(music, "e");
    ASSERT_EQ(hits.size(), 6u);
    const QString notHere = "Not downloaded to this computer";
    const QString locked = "Apple Music songs are protected, so Harmolade can't split them";

    EXPECT_EQ(hits[0].id, "music/18446744073709551615");
    EXPECT_EQ(hits[0].origin, FoundSong::Origin(FoundSong::File{*here.location}));
    EXPECT_EQ(hits[0].detail, "FLAC");
    // 185900 milliseconds become 185.9 seconds.
    EXPECT_EQ(hits[0].duration, 185.9);
    EXPECT_EQ(hits[0].artist, "Band");
    EXPECT_EQ(hits[0].album, "Record");
    EXPECT_FALSE(hits[0].artworkURL);

    EXPECT_EQ(hits[1].origin, FoundSong::Origin(FoundSong::Unavailable{locked}));
    EXPECT_EQ(hits[1].detail, "M4P");
    EXPECT_EQ(hits[2].origin, FoundSong::Origin(FoundSong::Unavailable{locked}));
    EXPECT_FALSE(hits[2].detail);

    EXPECT_EQ(hits[3].origin, FoundSong::Origin(FoundSong::Unavailable{notHere}));
    EXPECT_FALSE(hits[3].detail);
    EXPECT_FALSE(hits[3].artist);
    EXPECT_EQ(hits[3].duration, 200.0);

    EXPECT_EQ(hits[4].origin, FoundSong::Origin(FoundSong::Unavailable{notHere}));
    EXPECT_EQ(hits[4].detail, "MP3");
    // A folder is no song file.
    EXPECT_EQ(hits[5].origin, FoundSong::Origin(FoundSong::Unavailable{notHere}));
}

// The limit counts matches, not items looked at. Every odd number adds a song that doesn't match,
// so the first 25 items hold only Song 0 to Song 16; stopping there would give 17 hits instead of
// 25.
TEST(LibraryAndMusicSearch, MusicSearchKeepsTheFirst25InTheLibrarysOrder) {
    std::vector<MusicItem> songs;
    for (int i = 0; i < 30; ++i) {
        songs.push_back(item(QStringLiteral("Song %1").arg(i), "Band"));
        if (i % 2) songs.push_back(item(QStringLiteral("Other %1").arg(i), "Someone"));
    }
    auto source = std::make_shared<FakeMusicSource>(openedLibrary(songs));
    const MusicAppSearch music(loadOf(source));
    const std::vector<FoundSong> hits = hitsOf(music, "band song");
    ASSERT_EQ(hits.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(hits[i].title, QStringLiteral("Song %1").arg(i));
}

// The source is held, so the read can't end before release(). Running out of time must fail just
// that search and leave the read going for later ones.
TEST(LibraryAndMusicSearch, AReadSlowerThanTheWaitFailsThatSearchAndServesTheNext) {
    auto source = std::make_shared<FakeMusicSource>(openedLibrary({item("Let It Be", "The Beatles")}), true);
    auto load = loadOf(source);
    const MusicAppSearch impatient(load, 50ms);

    EXPECT_EQ(failureOf(impatient, "beatles"), "Still reading your Music library.");
    // Asking again while the read is still going gives the same failure and, as the count at the
    // end shows, starts no second read.
    EXPECT_EQ(failureOf(impatient, "beatles"), "Still reading your Music library.");
    EXPECT_FALSE(load->isFinished());

    source->release();
    // The read ends on another thread some time after release(), so its end is polled for. The
    // deadline turns a read that never ends into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!load->isFinished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(load->isFinished());

    // A provider made for the next search shares the one read.
    const MusicAppSearch next(load);
    EXPECT_EQ(hitsOf(next, "beatles").size(), 1u);
    EXPECT_EQ(hitsOf(next, "let").size(), 1u);
    // Four searches through two providers, but one load and so one read.
    EXPECT_EQ(source->reads(), 1);
}

TEST(LibraryAndMusicSearch, AReadThatEndsWithinTheWaitIsWaitedFor) {
    auto source = std::make_shared<FakeMusicSource>(openedLibrary({item("Let It Be", "The Beatles")}), true);
    const MusicAppSearch music(loadOf(source), 10s);
    // The source is captured by value, so the thread holds its own share of it.
    std::thread releaser([source] {
        std::this_thread::sleep_for(20ms);
        source->release();
    });
    // The limit of 5 seconds lies well above the 20 ms delay and well below the 10 second wait, so
    // a slow machine passes but a search that sits out its wait doesn't.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(hitsOf(music, "beatles").size(), 1u);
    // Delivered when the read ended, not at the end of the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // A thread that is still joinable when destroyed ends the whole program, so it is joined on
    // the way out.
    releaser.join();
}

// The source stays held until the answer is in, so within the 60 second wait only the stop can end
// the search.
TEST(LibraryAndMusicSearch, AStopEndsTheWaitEarly) {
    auto source = std::make_shared<FakeMusicSource>(openedLibrary({}), true);
    const MusicAppSearch music(loadOf(source), 60s);
    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // A stopped wait gives the same failure as one that ran out of time.
    const SearchAnswer answer = music.find("song", stop.get_token()).result();
    EXPECT_EQ(answer, SearchAnswer(SearchFailure{"Still reading your Music library."}));
    stopper.join();
    // Without this the read would wait on the held source forever.
    source->release();
}

// Each search makes a new provider over the same load, so the failure has to be remembered by the
// load and not by the provider.
TEST(LibraryAndMusicSearch, AnUnreadableLibraryIsDeniedForTheWholeRunAndAMissingOneIsEmpty) {
    auto unreadable = std::make_shared<FakeMusicSource>(MusicLibraryContents{MusicLibraryContents::State::unreadable, {}});
    auto load = loadOf(unreadable);
    for (int search = 0; search < 3; ++search)
        EXPECT_EQ(failureOf(MusicAppSearch(load), "song"), "Harmolade can't read your Music library.");
    EXPECT_EQ(unreadable->reads(), 1);

    // Contents left at their defaults count as an empty library. hitsOf() would report a failure,
    // so this checks that the search succeeded as well as that it found nothing.
    auto missing = std::make_shared<FakeMusicSource>(MusicLibraryContents{});
    EXPECT_TRUE(hitsOf(MusicAppSearch(loadOf(missing)), "song").empty());
}
