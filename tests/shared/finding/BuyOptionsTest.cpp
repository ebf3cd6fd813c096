// Where-to-buy links: the iTunes lookup against a fake search service, and the two store searches.

#include <mutex>

#include <QNetworkAccessManager>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "shared/finding/BuyOptions.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using BuyOptions::Offer;
using Reply = FakeHttpServer::Reply;

namespace {

// Every message logged while it lives, of any level.
class LoggedMessages {
public:
    // The list is static and outlives each object, so it is emptied before the handler goes in;
    // otherwise messages caught by an earlier object would count for this one.
    LoggedMessages() {
        std::lock_guard lock(mutex());
        messages().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and reaches
        // the list through the static functions. It does not call the previous handler: messages
        // are kept, not printed.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // Qt may call the handler from several threads at once.
            std::lock_guard held(mutex());
            messages().push_back(text);
        });
    }
    // Puts back the handler found at the start. Two objects alive together must therefore end in
    // the reverse order of their making.
    ~LoggedMessages() { qInstallMessageHandler(previous_); }
    // Returns a copy made under the lock, so the caller can read it while more messages arrive.
    static QStringList all() {
        std::lock_guard lock(mutex());
        return messages();
    }

private:
    // Statics inside functions are made on first use, and C++ guarantees that this happens once
    // even when threads race for it.
    static std::mutex& mutex() { static std::mutex m; return m; }
    static QStringList& messages() { static QStringList m; return m; }
    QtMessageHandler previous_;
};

// One complete result; `change` edits it as a case needs.
nlohmann::json result(double price = 1.29) {
    // There is no "currency" key here, and OfferFields relies on that to check the US dollar
    // default. The "100x100bb" in the artwork address is the part an offer replaces with a larger
    // size.
    return {{"trackName", "Rock & Roll"},
            {"artistName", "The Rehearsal Room"},
            {"trackPrice", price},
            {"trackViewUrl", "https://music.example.com/us/album/rock/1?i=2"},
            {"artworkUrl100", "https://is1.example.com/image/thumb/a/100x100bb.jpg"}};
}

// Wraps the results as the body of a search answer. The count is taken from the list, so the two
// agree, and an empty list gives an empty array, not a missing key.
QByteArray answer(const std::vector<nlohmann::json>& results) {
    nlohmann::json body = nlohmann::json::object();
    body["resultCount"] = results.size();
    body["results"] = results;
    return QByteArray::fromStdString(body.dump());
}

// Prices are laid out by locale, so a fixed one keeps "$1.29" the same on every machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The whole text must match, letter case and blanks included: "amazon" is a store, "AMAZON" and
// "amazon " are not.
TEST(BuyOptionsTest, StoresAreMadeOnlyFromTheirExactRawTexts) {
    EXPECT_EQ(BuyOptions::storeFromRawValue(QStringLiteral("iTunes")), Offer::Store::iTunes);
    EXPECT_EQ(BuyOptions::storeFromRawValue(QStringLiteral("bandcamp")), Offer::Store::bandcamp);
    EXPECT_EQ(BuyOptions::storeFromRawValue(QStringLiteral("amazon")), Offer::Store::amazon);
    for (const char* other : {"itunes", "Bandcamp", "AMAZON", "amazon ", ""})
        EXPECT_EQ(BuyOptions::storeFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

// Choosing and reading are two steps. The first result with a number above 0 as its price and a
// "trackViewUrl" key is chosen, then that one alone is read. With prices 0, 1.29 without a name,
// and 0.69, the first is passed over, the second is chosen and fails for its missing name, and the
// complete third is never tried.
TEST(BuyOptionsTest, TheOfferComesFromTheFirstPricedResult) {
    nlohmann::json noName = result();
    noName.erase("trackName");
    nlohmann::json textPrice = result();
    textPrice["trackPrice"] = "1.29";
    nlohmann::json boolPrice = result();
    boolPrice["trackPrice"] = true;
    nlohmann::json noViewUrl = result(0.99);
    noViewUrl.erase("trackViewUrl");
    // A null value differs from an erased key: the key is present, so this result is chosen, and
    // it fails only when the address is read. The result without the key is passed over and the
    // next one gets its turn.
    nlohmann::json nullViewUrl = result();
    nullViewUrl["trackViewUrl"] = nullptr;
    // Its own title lets the checks tell which result the offer came from.
    nlohmann::json second = result(0.69);
    second["trackName"] = "Second";

    struct Case {
        const char* name;
        std::vector<nlohmann::json> results;
        std::optional<QString> title;  // nothing: no offer
    } cases[] = {
        {"first priced 0, second complete", {result(0), second}, QStringLiteral("Second")},
        {"first priced negative", {result(-1), second}, QStringLiteral("Second")},
        {"the first priced one lacks a name: no later one is tried", {result(0), noName, second}, std::nullopt},
        {"a price as text does not qualify", {textPrice, second}, QStringLiteral("Second")},
        {"a Boolean is no price", {boolPrice, second}, QStringLiteral("Second")},
        {"without a store page it does not qualify", {noViewUrl, second}, QStringLiteral("Second")},
        {"a null store page qualifies, then fails", {nullViewUrl, second}, std::nullopt},
        {"nothing priced", {result(0)}, std::nullopt},
        {"no results", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Offer> offer = BuyOptions::iTunesOfferIn(answer(c.results), english);
        // Only the title is compared, which is enough to tell the results apart; no offer becomes
        // no title.
        EXPECT_EQ(offer ? std::optional(offer->title) : std::nullopt, c.title) << c.name;
    }
}

// The first part checks a complete result field by field. The cases after it spoil or change one
// field each.
TEST(BuyOptionsTest, OfferFields) {
    const std::optional<Offer> offer = BuyOptions::iTunesOfferIn(answer({result()}), english);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->store, Offer::Store::iTunes);
    EXPECT_EQ(offer->title, "Rock & Roll");
    EXPECT_EQ(offer->artist, "The Rehearsal Room");
    EXPECT_EQ(offer->price, "$1.29") << "no currency: US dollars";
    // The size in the file name goes from 100x100bb to 300x300bb, and the rest of the address
    // stays.
    EXPECT_EQ(offer->artworkURL, QUrl(QStringLiteral("https://is1.example.com/image/thumb/a/300x300bb.jpg")));
    EXPECT_EQ(offer->url, QUrl(QStringLiteral("https://music.example.com/us/album/rock/1?i=2")));
    // The id is the store's raw text followed directly by the address, with nothing between them.
    EXPECT_EQ(offer->id(), "iTuneshttps://music.example.com/us/album/rock/1?i=2");

    // The check gets the whole optional because a bad field has one of two outcomes. A bad artist,
    // currency or artwork costs only that field: the currency "EU" gives an offer without a price.
    // A bad name or store page costs the whole offer. A store page must be http or https, so
    // "file:", "javascript:" and "itms:" addresses give no offer.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::function<void(const std::optional<Offer>&)> check;
    } cases[] = {
        {"EUR", [](auto& r) { r["currency"] = "EUR"; }, [](const auto& o) { EXPECT_EQ(o->price, QStringLiteral("€1.29")); }},
        {"currency not text", [](auto& r) { r["currency"] = 978; }, [](const auto& o) { EXPECT_EQ(o->price, "$1.29"); }},
        {"currency ICU refuses", [](auto& r) { r["currency"] = "EU"; },
         [](const auto& o) { ASSERT_TRUE(o); EXPECT_EQ(o->price, std::nullopt); }},
        {"no artist", [](auto& r) { r.erase("artistName"); }, [](const auto& o) { EXPECT_EQ(o->artist, std::nullopt); }},
        {"artist not text", [](auto& r) { r["artistName"] = 5; }, [](const auto& o) { EXPECT_EQ(o->artist, std::nullopt); }},
        {"no artwork", [](auto& r) { r.erase("artworkUrl100"); },
         [](const auto& o) { ASSERT_TRUE(o); EXPECT_EQ(o->artworkURL, std::nullopt); }},
        {"artwork that is no web address", [](auto& r) { r["artworkUrl100"] = "file:///etc/100x100bb.jpg"; },
         [](const auto& o) { ASSERT_TRUE(o); EXPECT_EQ(o->artworkURL, std::nullopt); }},
        {"artwork not text", [](auto& r) { r["artworkUrl100"] = nlohmann::json::object(); },
         [](const auto& o) { ASSERT_TRUE(o); EXPECT_EQ(o->artworkURL, std::nullopt); }},
        {"every 100x100bb replaced", [](auto& r) { r["artworkUrl100"] = "https://a.example/100x100bb/100x100bb.png"; },
         [](const auto& o) { EXPECT_EQ(o->artworkURL, QUrl(QStringLiteral("https://a.example/300x300bb/300x300bb.png"))); }},
        {"plain http store page", [](auto& r) { r["trackViewUrl"] = "http://music.example.com/t"; },
         [](const auto& o) { ASSERT_TRUE(o); EXPECT_EQ(o->url.scheme(), "http"); }},
        {"local file store page", [](auto& r) { r["trackViewUrl"] = "file:///etc/passwd"; },
         [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
        {"script store page", [](auto& r) { r["trackViewUrl"] = "javascript:alert(1)"; },
         [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
        {"store page of another program", [](auto& r) { r["trackViewUrl"] = "itms://music.example.com/t"; },
         [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
        {"store page not a URL", [](auto& r) { r["trackViewUrl"] = "https://exa mple.com/"; },
         [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
        {"store page not text", [](auto& r) { r["trackViewUrl"] = 12; }, [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
        {"name not text", [](auto& r) { r["trackName"] = nlohmann::json::array(); },
         [](const auto& o) { EXPECT_EQ(o, std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh complete result, so changes do not add up from one case to
        // the next.
        nlohmann::json r = result();
        c.change(r);
        c.check(BuyOptions::iTunesOfferIn(answer({r}), english));
    }
    // The currency comes from the answer, its layout from the locale. The same 1.29 EUR reads
    // "€1.29" in US English, but in German it has a decimal comma and the sign at the end, after a
    // no-break space.
    nlohmann::json euro = result();
    euro["currency"] = "EUR";
    EXPECT_EQ(BuyOptions::iTunesOfferIn(answer({euro}), QLocale(QLocale::German, QLocale::Germany))->price,
              QStringLiteral("1,29\u00A0€"));
}

TEST(BuyOptionsTest, AnswersWithoutResultsGiveNoOffer) {
    // In the body starting with the number 1, the entry after it would make an offer by itself, so
    // one element that is not an object spoils the whole list. The last body holds a byte that is
    // not valid UTF-8. It is written by hand because dump(), as answer() uses it, throws on such
    // text.
    const char* bodies[] = {
        "not json",
        "",
        R"([{"results": []}])",
        "{}",
        R"({"results": {"trackName": "x"}})",
        R"({"results": null})",
        R"({"results": [1, {"trackName": "x", "trackPrice": 1, "trackViewUrl": "https://a.example/"}]})",
        "{\"results\": [{\"trackName\": \"\xff\", \"trackPrice\": 1, \"trackViewUrl\": \"https://a.example/\"}]}",
    };
    for (const char* body : bodies) EXPECT_EQ(BuyOptions::iTunesOfferIn(QByteArray(body), english), std::nullopt) << body;
}

// Each change touches a single field of a copy, so a field left out of the comparison or the hash
// shows up as a failure of its own. A new field in Offer needs a new line in the table.
TEST(BuyOptionsTest, EqualityAndHashCoverEveryField) {
    const Offer offer = *BuyOptions::iTunesOfferIn(answer({result()}), english);
    const std::hash<Offer> hash;
    const std::function<void(Offer&)> changes[] = {
        [](Offer& o) { o.store = Offer::Store::amazon; },
        [](Offer& o) { o.title += 'x'; },
        [](Offer& o) { o.artist.reset(); },
        [](Offer& o) { o.price = QStringLiteral("$1.30"); },
        [](Offer& o) { o.artworkURL.reset(); },
        [](Offer& o) { o.url = QUrl(QStringLiteral("https://other.example/")); },
    };
    for (const auto& change : changes) {
        Offer changed = offer;
        change(changed);
        EXPECT_NE(changed, offer);
        // std::hash promises only that equal values hash alike, so this asks for more than the
        // general rule: that the changed field takes part in the hash.
        EXPECT_NE(hash(changed), hash(offer));
    }
    EXPECT_EQ(Offer(offer), offer);
}

// iTunesOffer is not given a locale, so the fixture sets the default one for the price text. The
// destructor sets the C locale, so that US English does not carry over into tests that run later
// in the same process.
class ITunesLookupTest : public ::testing::Test {
protected:
    ITunesLookupTest() { QLocale::setDefault(english); }
    ~ITunesLookupTest() override { QLocale::setDefault(QLocale::c()); }

    // Runs one lookup to its end. The default stop token belongs to no source, so a lookup started
    // without one cannot be stopped.
    std::optional<Offer> lookUp(const QString& text, const QUrl& base, std::stop_token stop = {}) {
        const auto future = BuyOptions::iTunesOffer(text, QStringLiteral("US"), network, base, std::move(stop));
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 10s)) << "the lookup never ended";
        if (!future.isFinished() || future.resultCount() == 0) {
            // Several tests expect no offer, so a lookup that never ended must not come back
            // looking like one. This made-up offer differs from both nothing and a real result.
            Offer never;
            never.title = QStringLiteral("never ended");
            return never;
        }
        return future.result();
    }

    FakeHttpServer server;
    QNetworkAccessManager network;
};

// The request line is compared as a whole, so the order of the items counts too. The text is "Rock
// & Roll": the "&" must go out as %26, or the service would see the term end after "Rock", and the
// spaces go out as %20.
TEST_F(ITunesLookupTest, SendsOnePlainSearchRequest) {
    server.route("GET", "/search", Reply::json(answer({result()})));
    const std::optional<Offer> offer = lookUp(QStringLiteral("Rock & Roll"), server.url());
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->price, "$1.29");
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.requestLine,
              "GET /search?country=US&entity=song&limit=5&media=music&term=Rock%20%26%20Roll HTTP/1.1");
    // The search needs no account, and no credentials may go along with it.
    EXPECT_FALSE(request.header("Authorization"));

    // A bare "+" in a query is often read as a space, so "a+b" has to travel as a%2Bb. The base
    // has no path here, and "/search" is added to it.
    EXPECT_EQ(BuyOptions::iTunesSearchUrl(QUrl(QStringLiteral("https://itunes.apple.com")), QStringLiteral("a+b"),
                                          QStringLiteral("DE"))
                  .toString(QUrl::FullyEncoded),
              "https://itunes.apple.com/search?country=DE&entity=song&limit=5&media=music&term=a%2Bb");
}

// The caller learns only that there is no offer, whether the answer was malformed, cut off,
// refused or never asked for.
TEST_F(ITunesLookupTest, EveryFailureIsNoOfferAndNothingIsLogged) {
    nlohmann::json fileUrl = result();
    fileUrl["trackViewUrl"] = "file:///etc/passwd";
    // Made before the first lookup and alive to the end of the test, so it catches Qt's own
    // warnings as well as ours.
    const LoggedMessages logged;
    struct Case {
        const char* name;
        Reply reply;
    } cases[] = {
        {"not JSON", Reply::text("<html>busy</html>")},
        {"a top-level array", Reply::json(R"([{"results": []}])")},
        {"no results", Reply::json(R"({"resultCount": 0})")},
        {"HTTP 500 with an object", Reply::json("{}", 500)},
        {"a local file as the store page", Reply::json(answer({fileUrl}))},
        {"a cut body", Reply::json(answer({result()})).cutAfter(20)},
        {"a hang-up", Reply::hangingUp()},
    };
    // One base per case, each routed: Qt may send a request again after a broken answer.
    int n = 0;
    for (const Case& c : cases) {
        // The base has a path of its own this time, and the lookup adds "/search" to it: the first
        // case is asked for at /case1/search.
        const QString base = QStringLiteral("/case%1").arg(++n);
        server.route("GET", (base + QStringLiteral("/search")).toLatin1(), c.reply);
        EXPECT_EQ(lookUp(QStringLiteral("song"), server.url(base)), std::nullopt) << c.name;
    }
    EXPECT_EQ(lookUp(QStringLiteral("song"), FakeHttpServer::refusingUrl()), std::nullopt) << "refused";
    // These last two bases are not web addresses, so the lookup has to end with no offer although
    // there is no server to ask.
    EXPECT_EQ(lookUp(QStringLiteral("song"), QUrl()), std::nullopt) << "no service configured";
    EXPECT_EQ(lookUp(QStringLiteral("song"), QUrl(QStringLiteral("file:///tmp"))), std::nullopt) << "not a web service";
    // On a failure the messages themselves are printed, to show what was logged.
    EXPECT_TRUE(logged.all().isEmpty()) << logged.all().join(u'\n').toStdString();
}

// Calls iTunesOffer directly, because lookUp waits for the end and would leave no moment to ask
// for the stop.
TEST_F(ITunesLookupTest, AStopEndsTheLookupWithoutAnOffer) {
    // The server takes the request and never answers, so the stop is what ends the lookup.
    server.enqueue(Reply::silence());
    std::stop_source stop;
    const auto future =
        BuyOptions::iTunesOffer(QStringLiteral("song"), QStringLiteral("US"), network, server.url(), stop.get_token());
    // Waiting for the request to arrive makes sure that the stop meets a lookup under way, not one
    // that has yet to begin.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 10s));
    // A stopped lookup still delivers a result, namely no offer, so callers can read it like any
    // other.
    EXPECT_EQ(future.result(), std::nullopt);
}

TEST(StoreSearchesTest, LinksCarryTheEncodedTextOnly) {
    // One base ends in a slash and the other does not, and both must give a single slash before
    // the path.
    const QUrl bandcamp(QStringLiteral("https://bandcamp.com")), amazon(QStringLiteral("https://www.amazon.com/"));
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"Rock & Roll/Live", "Rock%20%26%20Roll%2FLive"},
        {"Beyoncé", "Beyonc%C3%A9"},
        {"", ""},
        {"a+b=c?d#e%f", "a%2Bb%3Dc%3Fd%23e%25f"},
        // Unreserved characters mean the same encoded or not (URLs compare them decoded), and Qt's
        // URLs always hold them decoded: what matters is that the text comes back whole.
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"a%2Db ~", "a%252Db%20~"},
    };
    // The whole encoded address is compared first, then the search text is read back out of it.
    // For "a%2Db ~" the percent sign itself is encoded, giving a%252Db%20~, so the text returns
    // with its "%2D" and not as "a-b ~". An empty text still makes a valid link with an empty
    // search.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto offers = BuyOptions::storeSearches(QString::fromUtf8(c.text), bandcamp, amazon);
        const QString encoded = QString::fromLatin1(c.encoded);
        // The order is fixed, Bandcamp first and Amazon second, and the checks below go by
        // position.
        EXPECT_EQ(offers[0].store, Offer::Store::bandcamp);
        EXPECT_EQ(offers[0].title, "Search Bandcamp");
        EXPECT_EQ(offers[0].url.toString(QUrl::FullyEncoded),
                  "https://bandcamp.com/search?q=" + encoded + "&item_type=t");
        EXPECT_EQ(offers[1].store, Offer::Store::amazon);
        EXPECT_EQ(offers[1].title, "Search Amazon Digital Music");
        EXPECT_EQ(offers[1].url.toString(QUrl::FullyEncoded), "https://www.amazon.com/s?k=" + encoded + "&i=digital-music");
        EXPECT_EQ(queryItem(offers[0].url, QStringLiteral("q")), QString::fromUtf8(c.text));
        EXPECT_EQ(queryItem(offers[1].url, QStringLiteral("k")), QString::fromUtf8(c.text));
        // A search link stands for no particular song, so it has a title and an address but no
        // artist, price or picture.
        for (const Offer& offer : offers) {
            EXPECT_TRUE(offer.url.isValid());
            EXPECT_EQ(offer.artist, std::nullopt);
            EXPECT_EQ(offer.price, std::nullopt);
            EXPECT_EQ(offer.artworkURL, std::nullopt);
        }
        EXPECT_TRUE(offers[0].id().startsWith(QStringLiteral("bandcamphttps://bandcamp.com/search?q=")));
        EXPECT_TRUE(offers[1].id().startsWith(QStringLiteral("amazonhttps://www.amazon.com/s?k=")));
        EXPECT_NE(offers[0].id(), offers[1].id());
    }
}

}  // namespace
