// The metadata look-up against a fake search service: the request, the choice of a result, what is
// filled in, and every failure ending with the song marked as looked up and its tags untouched.

#include <map>
#include <memory>

#include <QNetworkAccessManager>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/shell/AppConfig.h"
#include "app/shell/SongMetadata.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Runs the metadata back-fill from request to stored record against a local server with scripted
// replies. A test adds songs, queues one reply per expected request, runs the back-fill and
// compares the stored songs with what they should have become. Replies are handed out in the order
// they were queued, so they have to follow the order in which the library lists its songs.
// Time-outs run on a scheduler that the test moves by hand, so a minute's wait takes no real
// minute.
class SongMetadataTest : public ::testing::Test, public LibraryFixture {
protected:
    // The address is set after the members are built, metadata included. That works because the
    // look-up goes by the config object as it stands when it asks, which also lets a test change
    // the address between runs.
    SongMetadataTest() {
        config.searchBase = server.base();
        openLibrary();
    }

    // Stores and reloads, so that the library lists the song at once. It returns the song as it
    // was passed in; use stored() for the song as the library tidied it.
    Song add(Song song) {
        storeSong(song);
        openedLibrary->load();
        return song;
    }

    void backfill() {
        QFuture<void> done = metadata.backfill(*openedLibrary);
        // A failed ASSERT leaves only this helper, so the test that called it goes on to its own
        // checks.
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, 10s));
    }

    // Songs compared as their song.json text, so a failure shows what differs.
    static std::string json(const Song& song) { return encodeSong(song, 1).value(); }

    Song stored(const Song& song) const {
        const auto current = openedLibrary->song(song.id);
        EXPECT_TRUE(current.has_value());
        // An empty song in place of a missing one lets the test go on and report a difference,
        // where dereferencing an empty optional would be undefined.
        return current.value_or(Song{});
    }

    FakeHttpServer server;
    AppConfig config;
    ManualScheduler scheduler;
    QNetworkAccessManager network;
    // Declared last because it is built from the three members above it. It is also destroyed
    // first, while they still exist.
    SongMetadata metadata{network, config, scheduler};
};

std::string result(const std::string& track, const std::string& artist, const std::string& album,
                   const std::string& extra = {}) {
    // The parts are put together without escaping, so they must hold no quotes or backslashes. The
    // extra members follow the genre directly and have to begin with a comma, as in
    // ,"releaseDate":"1969-09-26".
    return R"({"trackName":")" + track + R"(","artistName":")" + artist + R"(","collectionName":")" + album +
           R"(","primaryGenreName":"Folk")" + extra + "}";
}

QByteArray results(const std::vector<std::string>& items) {
    std::string joined;
    // Puts the comma before every item but the first, so an empty list gives "results":[] and
    // stays valid JSON.
    for (const auto& item : items) joined += (joined.empty() ? "" : ",") + item;
    return QByteArray::fromStdString(R"({"resultCount":)" + std::to_string(items.size()) + R"(,"results":[)" + joined + "]}");
}

TEST_F(SongMetadataTest, AsksWithArtistAndTitleAsOneEncodedTerm) {
    add(makeSong("Paper Lanterns", "The Tidewaters"));
    // An ampersand left as it is would end the term early, and the "#" in the next title would
    // start a fragment. They have to go out as %26 and %23.
    add(makeSong("Copper & Salt", "Bo & Co"));
    add(makeSong("Untitled Song #1"));
    backfill();
    std::vector<QByteArray> targets;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        targets.push_back(request.target);
    }
    // Sorted so that the comparison doesn't depend on the order in which the songs were asked
    // about.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<QByteArray>{
                           "/search?term=Bo%20%26%20Co%20Copper%20%26%20Salt&media=music&entity=song&limit=10",
                           "/search?term=The%20Tidewaters%20Paper%20Lanterns&media=music&entity=song&limit=10",
                           "/search?term=Untitled%20Song%20%231&media=music&entity=song&limit=10",
                       }));
}

TEST_F(SongMetadataTest, ChoosesAndFillsAsTheRulesSay) {
    struct Case {
        std::string name;
        Song song;
        QByteArray reply;
        std::function<void(Song&)> expect;  // changes to the song besides the flag
    };
    // Three releases of one song that differ only in the album, so the album alone decides between
    // them.
    const auto studio = result("Paper Lanterns", "The Tidewaters", "Harbour Nights");
    const auto live = result("Paper Lanterns", "The Tidewaters", "Live at the Harbour Hall");
    const auto single = result("Paper Lanterns", "The Tidewaters", "Paper Lanterns - Single");

    auto withYearAndArtwork = makeSong("Paper Lanterns", "The Tidewaters");
    withYearAndArtwork.year = "1970";
    withYearAndArtwork.artworkURL = "https://art.example/own.jpg";
    // The service spells this artist with capitals and would normally have its way, as the "THE
    // TIDEWATERS" case shows. The edit mark has to prevent that.
    auto editedArtist = makeSong("Paper Lanterns", "the tidewaters");
    editedArtist.editedFields = std::set<std::string>{"artist"};

    // Some choices are less obvious. The studio album wins although it comes last of three.
    // "Alive" contains "live", so both of its results count as variants and the first one wins. A
    // lone single is accepted, but its album loses the " - Single". An artist or title of
    // punctuation alone leaves nothing to compare, so no result is taken.
    std::vector<Case> cases = {
        {"re-spelled title", makeSong("its raining copper"),
         results({result("It's Raining Copper", "Mara Vell", "Copper Skies")}),
         [](Song& s) { s.title = "It's Raining Copper"; s.artist = "Mara Vell"; s.album = "Copper Skies"; s.genre = "Folk"; }},
        {"studio beats live and single", makeSong("Paper Lanterns", "The Tidewaters"), results({live, single, studio}),
         [](Song& s) { s.album = "Harbour Nights"; s.genre = "Folk"; }},
        {"'Alive' is a variant too", makeSong("Alive", "The Tidewaters"),
         results({result("Alive", "The Tidewaters", "Live at the Harbour Hall"),
                  result("Alive", "The Tidewaters", "Harbour Nights")}),
         [](Song& s) { s.album = "Live at the Harbour Hall"; s.genre = "Folk"; }},
        {"single without a studio release", makeSong("Paper Lanterns", "The Tidewaters"), results({single}),
         [](Song& s) { s.album = "Paper Lanterns"; s.genre = "Folk"; }},
        {"year and 600x600 artwork", makeSong("Paper Lanterns", "The Tidewaters"),
         results({result("Paper Lanterns", "The Tidewaters", "Harbour Nights",
                         R"(,"releaseDate":"1969-09-26T12:00:00Z","artworkUrl100":"https://art.example/a/100x100bb.jpg")")}),
         [](Song& s) {
             // The year is the start of the release date: "1969-09-26T12:00:00Z" gives "1969".
             s.album = "Harbour Nights"; s.genre = "Folk"; s.year = "1969";
             // The service's address names a 100x100 picture; the size in its last part is
             // replaced to get the larger one.
             s.artworkURL = "https://art.example/a/600x600bb.jpg";
         }},
        {"kept year and artwork", withYearAndArtwork,
         results({result("Paper Lanterns", "The Tidewaters", "Harbour Nights",
                         R"(,"releaseDate":"1969-09-26","artworkUrl100":"https://art.example/b/100x100bb.jpg")")}),
         [](Song& s) { s.album = "Harbour Nights"; s.genre = "Folk"; }},
        {"edited artist kept", editedArtist, results({studio}),
         [](Song& s) { s.album = "Harbour Nights"; s.genre = "Folk"; }},
        {"remastered result, title kept", makeSong("Paper Lanterns", "The Tidewaters"),
         results({result("Paper Lanterns - Remastered 2011", "The Tidewaters", "Harbour Nights")}),
         [](Song& s) { s.album = "Harbour Nights"; s.genre = "Folk"; }},
        {"bracketed live title kept", makeSong("Paper Lanterns (Live)", "THE TIDEWATERS"), results({studio}),
         [](Song& s) { s.artist = "The Tidewaters"; s.album = "Harbour Nights"; s.genre = "Folk"; }},
        {"punctuation-only artist", makeSong("Paper Lanterns", "?!"), results({studio}), [](Song&) {}},
        {"title with nothing to compare", makeSong("!!!", "The Tidewaters"), results({result("!!!", "The Tidewaters", "X")}),
         [](Song&) {}},
        {"other song only", makeSong("Paper Lanterns", "The Tidewaters"),
         results({result("Harbour Lights", "The Tidewaters", "Harbour Nights")}), [](Song&) {}},
        {"artwork that is no web address", makeSong("Paper Lanterns", "The Tidewaters"),
         results({result("Paper Lanterns", "The Tidewaters", "Harbour Nights", R"(,"artworkUrl100":"file:///etc/100x100bb.jpg")")}),
         [](Song& s) { s.album = "Harbour Nights"; s.genre = "Folk"; }},
    };

    int index = 0;
    std::map<std::string, Case*> byId;
    for (auto& c : cases) {
        // A song without a date would get one while loading. A date set here keeps the record
        // predictable.
        c.song.addedAt = Date{700000000.0 + index++};
        add(c.song);
        // Points into the vector, so no case may be added from here on.
        byId[c.song.id.toString()] = &c;
    }
    // Done after all the adding, because the comparison below needs the songs as they stand just
    // before the back-fill.
    for (auto& c : cases) c.song = stored(c.song);  // as the library tidied it on loading
    // Each song's request is answered with its own case's reply, in the library's order.
    const auto songs = openedLibrary->songs();
    for (const auto& song : songs) server.enqueue(Reply::json(byId.at(song.id.toString())->reply));
    backfill();
    // One request for each song. With one more or one fewer, later songs would have been given
    // another case's reply, and the comparisons below would mean nothing.
    ASSERT_EQ(server.requestCount(), static_cast<int>(cases.size()));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song expected = c.song;
        c.expect(expected);
        // The mark is set whether or not a result was taken, so a song without a match isn't asked
        // about again.
        expected.metadataLookedUp = true;
        EXPECT_EQ(json(stored(c.song)), json(expected));
    }
}

TEST_F(SongMetadataTest, EveryFailureMarksTheSongAndChangesNoTag) {
    struct Case {
        std::string name;
        std::function<void()> script;
    };
    const std::vector<Case> cases = {
        {"refused connection", [&] { config.searchBase = FakeHttpServer::refusingUrl().toString(); }},
        {"HTTP 500 with a page", [&] { server.enqueue(Reply::text("<html>down</html>", 500, "text/html")); }},
        {"HTTP 500 without results", [&] { server.enqueue(Reply::json(R"({"errorMessage":"busy"})", 500)); }},
        {"not JSON", [&] { server.enqueue(Reply::text("results: none")); }},
        {"results not a list of objects", [&] { server.enqueue(Reply::json(R"({"results":[1,2]})")); }},
        {"a JSON list", [&] { server.enqueue(Reply::json(R"([{"trackName":"Paper Lanterns"}])")); }},
        {"hung up", [&] { server.route("GET", "/search", Reply::hangingUp()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the refused-connection case, which points the config at an address where nothing
        // answers.
        config.searchBase = server.base();
        const Song song = add(makeSong("Paper Lanterns", "The Tidewaters"));
        c.script();
        backfill();
        Song expected = song;
        expected.metadataLookedUp = true;
        // Comparing the whole record shows that the mark is the only thing that changed.
        EXPECT_EQ(json(stored(song)), json(expected));
        // Leaves the library empty for the next case, so that each back-fill has just one song to
        // ask about.
        EXPECT_TRUE(openedLibrary->remove(song).ok());
    }
}

TEST_F(SongMetadataTest, ASilentServiceCountsAsFailedAfterSixtySeconds) {
    server.enqueue(Reply::silence());
    const Song song = add(makeSong("Paper Lanterns", "The Tidewaters"));
    QFuture<void> done = metadata.backfill(*openedLibrary);
    // The request has to be under way before the clock moves, or the time would pass before the
    // wait for an answer had begun.
    ASSERT_TRUE(server.waitForRequests(1));
    scheduler.advance(59s);
    // A short real wait, giving a time-out that came too early the chance to show itself.
    spinEvents(20ms);
    EXPECT_FALSE(done.isFinished());
    EXPECT_FALSE(stored(song).metadataLookedUp);
    // 59 s and 1 s make the full 60 s, so the limit is checked from both sides.
    scheduler.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    Song expected = song;
    expected.metadataLookedUp = true;
    EXPECT_EQ(json(stored(song)), json(expected));
}

TEST_F(SongMetadataTest, SkipsLookedUpSongsAndSongsRemovedMeanwhile) {
    Song done = makeSong("Already Done", "Someone");
    done.metadataLookedUp = true;
    add(done);
    const Song removed = add(makeSong("Paper Lanterns", "The Tidewaters"));
    const Song kept = add(makeSong("Zebra Crossing", "The Tidewaters"));
    // The delay keeps this answer on its way while the song is removed below. "Paper Lanterns"
    // sorts before "Zebra Crossing", so the first reply belongs to it.
    server.enqueue(Reply::json(results({result("Paper Lanterns", "The Tidewaters", "Harbour Nights")})).after(200ms));
    server.enqueue(Reply::json(results({result("Zebra Crossing", "The Tidewaters", "Harbour Nights")})));
    QFuture<void> finished = metadata.backfill(*openedLibrary);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(openedLibrary->remove(removed).ok());
    ASSERT_TRUE(waitUntil([&] { return finished.isFinished(); }));
    // One request for the removed song and one for the kept song; the song already marked costs
    // none.
    EXPECT_EQ(server.requestCount(), 2);
    // The late answer must not bring the folder back by writing a record into it.
    EXPECT_FALSE(std::filesystem::exists(folderOf(removed)));
    EXPECT_EQ(stored(kept).album, "Harbour Nights");
    EXPECT_EQ(json(stored(done)), json(done));
}

// The answers are saved on a worker with one change of the library's list for the lot: before, each
// song was written on the main thread and every list showing the library rebuilt once per song.
TEST_F(SongMetadataTest, AnswersChangeTheListOnceAndReachTheRecords) {
    std::vector<Song> songs;
    for (const char* title : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"})
        songs.push_back(add(makeSong(title, "The Tidewaters")));
    // Goes through the library's own order, which is by title (Delta before Gamma) and not the
    // order of adding, so that every song gets the reply with its own title.
    for (const auto& song : openedLibrary->songs())
        server.enqueue(Reply::json(results({result(song.title, "The Tidewaters", "Harbour Nights")})));
    int listChanges = 0;
    // Connected after the songs are added, since loading them changes the list as well.
    QObject::connect(openedLibrary.get(), &SongLibrary::songsChanged, [&] { ++listChanges; });
    backfill();
    EXPECT_EQ(listChanges, 1);
    for (const auto& song : songs) {
        SCOPED_TRACE(song.title);
        EXPECT_EQ(stored(song).album, "Harbour Nights");
        // Reads the record from its folder, to check the file apart from the list in memory.
        EXPECT_EQ(openedLibrary->loadSong(folderOf(song)).value_or(Song{}).album, "Harbour Nights");
        EXPECT_TRUE(stored(song).metadataLookedUp.value_or(false));
    }
}

TEST_F(SongMetadataTest, CancellingLeavesTheSongInFlightForNextTime) {
    // Keeps the first request open, so that the cancelling meets a song whose answer is still
    // awaited.
    server.enqueue(Reply::silence());
    const Song first = add(makeSong("Alpha", "The Tidewaters"));
    add(makeSong("Beta", "The Tidewaters"));
    QFuture<void> run = metadata.backfill(*openedLibrary);
    ASSERT_TRUE(server.waitForRequests(1));
    run.cancel();
    ASSERT_TRUE(waitUntil([&] { return run.isFinished(); }));
    // Lets any timer still waiting go off, so a time-out left over from the cancelled run would
    // show by marking the song or asking about the next one.
    scheduler.runAll();
    spinEvents(50ms);
    EXPECT_EQ(server.requestCount(), 1);
    // Cancelling isn't a failed look-up: without the mark, the next back-fill asks about this song
    // again.
    EXPECT_FALSE(stored(first).metadataLookedUp);
}

TEST(SongMetadataRules, NormalisedFormKeepsLettersMarksAndNumbersOfEveryScript) {
    // Case, spaces and punctuation drop out, so this and the next spelling come to the same text.
    // That is how "its raining copper" finds its properly written title.
    EXPECT_EQ(SongMetadata::normalized(QStringLiteral("It's Raining Copper")), QStringLiteral("itsrainingcopper"));
    EXPECT_EQ(SongMetadata::normalized(QStringLiteral("its raining copper!")), QStringLiteral("itsrainingcopper"));
    // Accented letters are put in lower case but keep their accents, so "Ç" becomes "ç" and not
    // "c".
    EXPECT_EQ(SongMetadata::normalized(QStringLiteral("Ça Va, Ÿ 2")), QStringLiteral("çavaÿ2"));
    EXPECT_EQ(SongMetadata::normalized(QStringLiteral("東京 – ナイト ♪")), QStringLiteral("東京ナイト"));
    // Both characters lie beyond the first 65536 code points and take two units each in a QString.
    // They have to be judged as whole characters: the letter stays, while the guitar is a symbol
    // and goes.
    EXPECT_EQ(SongMetadata::normalized(QString::fromUtf8("\xF0\x9D\x90\x80 x \xF0\x9F\x8E\xB8")),  // 𝐀 x 🎸
              QString::fromUtf8("\xF0\x9D\x90\x80" "x"));
    // Several notes in a row are taken off, in round or square brackets and in any mix of case,
    // along with the blank at the end.
    EXPECT_EQ(SongMetadata::withoutVersionNotes(QStringLiteral("Paper Lanterns (2011 Remaster) [Radio EDIT]\t")),
              QStringLiteral("Paper Lanterns"));
    // "Live" isn't one of the notes that are dropped, so the brackets stay.
    EXPECT_EQ(SongMetadata::withoutVersionNotes(QStringLiteral("Paper Lanterns (Live)")), QStringLiteral("Paper Lanterns (Live)"));
}

}  // namespace
