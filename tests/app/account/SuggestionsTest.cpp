// The reading side of the catalogue: the recommended tab of a song and the suggested songs against a
// fake server (requests as sent, replies good and bad), the match key, and the suggestions picked in
// the last 24 hours.

#include <gtest/gtest.h>

#include "app/account/ListeningTaste.h"
#include "app/account/MatchKey.h"
#include "app/account/ServerCatalog.h"
#include "app/account/SuggestedTabs.h"
#include "tests/app/account/ServerTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Tests three parts that build on each other: matchKey() folds artist and title into one string,
// SuggestedTabs files a picked suggestion under that string and gives its tab back once to a song
// with the same one, and ServerCatalog asks the server. The store tests move time by hand on a
// ManualScheduler. The catalogue tests queue a reply, await the answer and afterwards compare the
// requests the server saw. They need a session token in the Keychain, and suggestions() also needs
// a library identity that can be written there.
Song songBy(std::optional<std::string> artist, std::string title) {
    Song song;
    song.id = Uuid::random();
    song.title = std::move(title);
    song.artist = std::move(artist);
    return song;
}

// Filled by position: the two empty optionals after the title are the ISRC and one more, and false
// means the song is not owned.
Catalog::Suggestion suggestion(std::string artist, std::string title, std::string url, std::int64_t players) {
    return {std::move(artist), std::move(title), std::nullopt, std::nullopt, false, std::move(url), players};
}

// The key is lower case, keeps letters and numbers of any script with their accents, and drops
// spaces and punctuation; "|" parts artist and title. Decorations go first: "Song Name [Lyric
// Video] (4K)" becomes "Song Name" and then "songname". A missing artist and an empty one give the
// same key.
TEST(MatchKey, OneKeyForOneSongHoweverItIsWritten) {
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::string>> cases = {
        {"The Band", "Song Name (Official Video) [HD]", "theband|songname"},
        {"The Band", "Song Name, Remastered", "theband|songname"},
        {"THE BAND", "Song-Name", "theband|songname"},
        {"The Band", "Song Name [Lyric Video] (4K)", "theband|songname"},
        {"The Band", "Song Name (Live)", "theband|songnamelive"},  // not a decoration
        {"The Band", "Song Name (hdtv)", "theband|songnamehdtv"},  // hd only as a whole word
        {"The Band", "(Official Video)", "theband|officialvideo"},  // nothing would be left
        {std::nullopt, "Song", "|song"},
        {"", "Song", "|song"},
        {"Sigur Rós", "Ágætis byrjun", "sigurrós|ágætisbyrjun"},
        {"Мумий Тролль", "Владивосток 2000", "мумийтролль|владивосток2000"},
        {"Beyoncé", "Déjà Vu", "beyoncé|déjàvu"},
        {"AC/DC", "T.N.T.", "acdc|tnt"},
    };
    for (const auto& [artist, title, key] : cases) EXPECT_EQ(matchKey(artist, title), key) << title;
}

class SuggestedTabsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    ManualScheduler clock;
    // Declared last because it is built from the settings and the clock above.
    SuggestedTabs tabs{settings, clock};
};

TEST_F(SuggestedTabsTest, APickIsOfferedForTwentyFourHoursToTheSongItNames) {
    tabs.remember(suggestion("The Band", "Song Name (Official Video)", "https://tabs.example/1", 7));
    // One second short of the 86,400 in a day, so the pick is still fresh.
    clock.advance(86'399s);
    // Another song's names take nothing, and leave the store as it was.
    EXPECT_EQ(tabs.take(songBy("Other", "Song Name")), std::nullopt);
    EXPECT_EQ(tabs.entries().size(), 1u);
    // Both spellings give "theband|songname". Taking the pick also removes it, so the same song
    // gets nothing the second time. A pick carries no instrument, hence the empty last field.
    EXPECT_EQ(tabs.take(songBy("THE BAND", "Song-Name")), (Catalog::RecommendedTab{"https://tabs.example/1", 7, std::nullopt}));
    EXPECT_TRUE(tabs.entries().empty());
    EXPECT_EQ(tabs.take(songBy("The Band", "Song Name")), std::nullopt);

    tabs.remember(suggestion("The Band", "Song Name", "https://tabs.example/2", 3));
    // The limit itself is already too old: fresh means less than 86,400 seconds.
    clock.advance(86'400s);
    EXPECT_EQ(tabs.take(songBy("The Band", "Song Name")), std::nullopt);
    EXPECT_EQ(tabs.entries().size(), 1u);  // stale, but only dropped by the next pick
    // Remembering a pick clears out stale ones, even those of other songs, so only this entry is
    // left.
    tabs.remember(suggestion("Mara Vell", "Copper", "https://tabs.example/3", 1));
    ASSERT_EQ(tabs.entries().size(), 1u);
    EXPECT_EQ(tabs.entries()[0].match, "maravell|copper");
}

TEST_F(SuggestedTabsTest, TheNewerOfTwoPicksIsTakenFirstAndFutureDatesAreFresh) {
    tabs.remember(suggestion("The Band", "Song", "https://tabs.example/old", 1));
    clock.advance(10s);
    tabs.remember(suggestion("The Band", "Song", "https://tabs.example/new", 2));
    // Both picks share the key "theband|song". Only the newer one is removed, and the older stays
    // for a later take.
    EXPECT_EQ(tabs.take(songBy("The Band", "Song"))->url, "https://tabs.example/new");
    ASSERT_EQ(tabs.entries().size(), 1u);
    EXPECT_EQ(tabs.entries()[0].url, "https://tabs.example/old");

    // The old pick now lies 3,590 seconds ahead of the clock (3,600 back, less the 10 it had
    // advanced). Its negative age is below the limit, so it still counts as fresh.
    clock.setNow(Date{clock.now().sinceReferenceDate - 3600});  // the clock went back an hour
    EXPECT_EQ(tabs.take(songBy("The Band", "Song"))->url, "https://tabs.example/old");
}

TEST_F(SuggestedTabsTest, TheStoredFormAndWhatCannotBeRead) {
    tabs.remember(suggestion("The Band", "Song", "https://tabs.example/1", 7));
    // The clock has not moved since the pick, so now() is still the time stored under "at".
    const auto stored = json::Json::parse(settings.value(keys::suggestedTabs).toStdString());
    EXPECT_EQ(stored, json::Json::parse(R"([{"match":"theband|song","url":"https://tabs.example/1","players":7,"at":)" +
                                        std::to_string(clock.now().sinceReferenceDate) + "}]"));

    // In turn: no JSON at all, an object where a list belongs, an entry without "at", and a count
    // stored as text. Each reads as an empty store, not as an error.
    for (const char* broken : {"not json", R"({"match":"theband|song"})", R"([{"match":"theband|song","url":"u","players":1}])",
                               R"([{"match":"theband|song","url":"u","players":"1","at":0}])"}) {
        settings.setValue(keys::suggestedTabs, QByteArray(broken));
        EXPECT_TRUE(tabs.entries().empty()) << broken;
        EXPECT_EQ(tabs.take(songBy("The Band", "Song")), std::nullopt) << broken;
        EXPECT_EQ(settings.value(keys::suggestedTabs), QByteArray(broken));  // taking nothing writes nothing
    }
    // An unreadable value does not block the next pick, which replaces it with a list of one.
    tabs.remember(suggestion("The Band", "Song", "https://tabs.example/2", 2));
    EXPECT_EQ(tabs.entries().size(), 1u);
}

class CatalogReadTest : public ServerTestScene {
protected:
    // A test that wants a session calls signIn() first, and the store made there is kept.
    // Otherwise this makes one from whatever the settings and the Keychain hold.
    ServerCatalog& makeCatalog() {
        if (!store) makeStore();
        listening = std::make_unique<ListeningTaste>(settings, *store, analytics, music, clock);
        catalog = std::make_unique<ServerCatalog>(*store, *listening);
        return *catalog;
    }
    // Members are destroyed in reverse, so the catalogue goes before the taste it was given, and
    // both go before the store in the base class.
    std::unique_ptr<ListeningTaste> listening;
    std::unique_ptr<ServerCatalog> catalog;
};

TEST_F(CatalogReadTest, TheRecommendedTabAndItsReplies) {
    signIn();
    ServerCatalog& reads = makeCatalog();
    struct Case {
        Reply reply;
        std::optional<Catalog::RecommendedTab> tab;
        std::string label;
    };
    // The label says "user" only for exactly 1, so 0 takes the plural; a null instrument is left
    // out, and "vocals" reads as "vocal". The later replies lack a usable tab or are failures, and
    // all give nothing.
    const std::vector<Case> cases = {
        {Reply::json(R"({"tab":{"url":"https://tabs.example/1","players":12,"instrument":"guitar"}})"),
         Catalog::RecommendedTab{"https://tabs.example/1", 12, "guitar"}, "Chosen by 12 Harmolade guitar users"},
        {Reply::json(R"({"tab":{"url":"https://tabs.example/2","players":1,"instrument":null}})"),
         Catalog::RecommendedTab{"https://tabs.example/2", 1, std::nullopt}, "Chosen by 1 Harmolade user"},
        {Reply::json(R"({"tab":{"url":"https://tabs.example/3","players":0,"instrument":"bass"}})"),
         Catalog::RecommendedTab{"https://tabs.example/3", 0, "bass"}, "Chosen by 0 Harmolade bass users"},
        {Reply::json(R"({"tab":{"url":"https://tabs.example/4","players":2,"instrument":"vocals"}})"),
         Catalog::RecommendedTab{"https://tabs.example/4", 2, "vocals"}, "Chosen by 2 Harmolade vocal users"},
        {Reply::json("{}"), std::nullopt, ""},
        {Reply::json(R"({"tab":null})"), std::nullopt, ""},
        {Reply::json(R"({"tab":{"url":"https://tabs.example/5"}})"), std::nullopt, ""},
        {Reply::json(R"({"tab":{"url":7,"players":1}})"), std::nullopt, ""},
        {Reply::json("[]"), std::nullopt, ""},
        {Reply::text("<html>oops</html>", 500), std::nullopt, ""},
        {Reply::json(R"({"error":"no"})", 401), std::nullopt, ""},
        {Reply::empty(204), std::nullopt, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // One reply is queued for each ask, so request and case numbers stay in step.
        server.enqueue(cases[i].reply);
        const auto tab = await(reads.recommendedTab(songBy("  The Band ", " Song ")));
        EXPECT_EQ(tab, cases[i].tab);
        if (tab) {
            EXPECT_EQ(tab->chosenByLabel(), cases[i].label);
        }
    }
    const auto sent = server.requests();
    // One request per case, the failed ones included: a bad reply is not asked for again.
    ASSERT_EQ(sent.size(), cases.size());
    EXPECT_EQ(sent[0].requestLine, "POST /api/v1/catalog/recommended-tab HTTP/1.1");
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    // The artist is sent trimmed, while the title keeps its outer spaces.
    EXPECT_EQ(bodyOf(sent[0]), json::Json::parse(R"({"artist":"The Band","title":" Song "})"));
    EXPECT_TRUE(store->isSignedIn());  // a refused token here does not end the session

    // No reference or no session: no request.
    EXPECT_EQ(await(reads.recommendedTab(songBy(" ", "Song"))), std::nullopt);
    (void)Keychain::remove(Keychain::sessionToken);
    // The token was removed after the catalogue was built, and that alone stops the request, so it
    // is not enough that a session existed earlier.
    EXPECT_EQ(await(reads.recommendedTab(songBy("The Band", "Song"))), std::nullopt);
    // Gives a request sent by mistake time to arrive before the count is read.
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), static_cast<int>(cases.size()));
}

TEST_F(CatalogReadTest, SuggestionsNameTheLibraryAndAreAllOrNothing) {
    signIn();
    ServerCatalog& reads = makeCatalog();
    const QByteArray good = R"({"suggestions":[
        {"artist":"Mara Vell","title":"Copper","owned":true,"tabUrl":"https://tabs.example/1","players":3,"isrc":"USRC1"},
        {"artist":"The Tidewaters","title":"Harbour Lights","owned":false,"tabUrl":"https://tabs.example/2","players":1}]})";
    server.enqueue(Reply::json(good));
    const auto suggestions = await(reads.suggestions());
    ASSERT_EQ(suggestions.size(), 2u);
    // The reply's "isrc" lands in the third field; the fourth stays empty because the reply has
    // nothing for it.
    EXPECT_EQ(suggestions[0], (Catalog::Suggestion{"Mara Vell", "Copper", "USRC1", std::nullopt, true, "https://tabs.example/1", 3}));
    EXPECT_EQ(suggestions[1].title, "Harbour Lights");

    // The fixture removed any earlier identity, so the one found here was made and stored by the
    // suggestions() call above.
    const auto identity = Keychain::read(Keychain::listeningLibrary);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size(), 36);
    EXPECT_EQ(*identity, identity->toUpper());
    const auto first = server.requests().at(0);
    EXPECT_EQ(first.requestLine, "GET /api/v1/suggestions?library=" + identity->toUtf8() + " HTTP/1.1");
    EXPECT_EQ(first.header("Authorization"), QByteArray("Bearer ") + kSessionToken);

    // A missing field, a negative count, a wrong shape, a missing list, a bare null and an empty
    // body. Each ends as an empty list, just like the 503 below.
    const std::vector<QByteArray> bad = {
        R"({"suggestions":[{"artist":"Mara Vell","title":"Copper","owned":true,"players":3}]})",  // no tabUrl
        R"({"suggestions":[{"artist":"Mara Vell","title":"Copper","owned":true,"tabUrl":"u","players":-1}]})",
        R"({"suggestions":{}})", "{}", "null", "",
    };
    // Writes out pending changes first, so the comparison at the end sees only what the bad
    // replies caused.
    settings.sync();
    const auto settingsBefore = readFile(folder / "Harmolade.conf");
    for (const auto& body : bad) {
        server.enqueue(Reply::json(body));
        EXPECT_TRUE(await(reads.suggestions()).empty()) << body.toStdString();
    }
    server.enqueue(Reply::empty(503));
    EXPECT_TRUE(await(reads.suggestions()).empty());
    settings.sync();
    EXPECT_EQ(readFile(folder / "Harmolade.conf"), settingsBefore);  // nothing stored
    // The same identity every time.
    for (const auto& request : server.requests()) EXPECT_EQ(request.query(), "library=" + identity->toUtf8());

    (void)Keychain::remove(Keychain::sessionToken);
    EXPECT_TRUE(await(reads.suggestions()).empty());
    spinEvents(100ms);
    // The good reply, the six bad ones and the 503 make eight; the ask without a token adds none.
    EXPECT_EQ(server.requestCount(), static_cast<int>(bad.size()) + 2);
}

TEST_F(CatalogReadTest, NoSuggestionsAreAskedForWhenTheLibraryCannotBeNamed) {
    signIn();
    ServerCatalog& reads = makeCatalog();
    // Must follow signIn(), which itself writes the token. The fixture starts without an identity,
    // so suggestions() would have to store a new one; when that fails, it gives an empty list and
    // sends nothing.
    inMemorySecrets().failWrites(true);
    EXPECT_TRUE(await(reads.suggestions()).empty());
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
