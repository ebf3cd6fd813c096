/*
 * Checks how links to YouTube pages become video IDs, how the watch and oEmbed addresses are built
 * from an ID, how a title and author are looked up, and how an author's name is trimmed to an
 * artist. The link, address and artist tests call functions on fixed text and need no server. The
 * look-ups go to a fake HTTP server: a test routes an answer, starts the look-up through the
 * fixture and checks the result, in one test also the request the server received. All share one
 * service value, of which the fixture replaces only the endpoint.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shared/YouTubeLink.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace std::chrono_literals;
using harmolade::test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

namespace {

const YouTubeLink::Service kService{QStringLiteral("youtu.be"), QStringLiteral("youtube.com"),
                                    QStringLiteral("youtube-nocookie.com"),
                                    QUrl(QStringLiteral("https://www.youtube.com/oembed"))};

}  // namespace

// Each text is paired with the ID expected from it, or with nothing when it must be refused.
// Scheme and host ignore letter case but the path does not: "/embed/" is accepted and "/Embed/"
// refused. An ID has exactly eleven characters, so the rows with 10 and 12 fail.
TEST(YouTubeLink, FindsTheVideoIDInLinksToTheServicesPages) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},                  // no scheme
        {"  youtube.com/watch?v=dQw4w9WgXcQ\n", "dQw4w9WgXcQ"},                 // blanks around
        {"HTTPS://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},          // upper-case scheme and host
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ"},        // mobile subdomain
        {"https://music.youtube.com/watch?list=x&v=dQw4w9WgXcQ", "dQw4w9WgXcQ"}, // music subdomain
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&v=aaaaaaaaaaa", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?v=&v=dQw4w9WgXcQ", std::nullopt},  // only the first "v" counts
        {"https://www.youtube.com/watch?list=x", std::nullopt},
        {"https://notyoutube.com/watch?v=dQw4w9WgXcQ", std::nullopt},  // merely ends with the name
        {"https://youtu.be/dQw4w9WgXcQ?t=42", "dQw4w9WgXcQ"},
        {"https://youtu.be/", std::nullopt},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/live/dQw4w9WgXcQ?si=abc", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/v/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/Embed/dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/embed", std::nullopt},
        {"https://www.youtube.com/channel/dQw4w9WgXcQ", std::nullopt},
        {"https://www.youtube.com/", std::nullopt},
        {"https://www.youtube.com/watch?v=dQw4w9WgXc", std::nullopt},    // 10 characters
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQQ", std::nullopt},  // 12
        {"https://www.youtube.com/watch?v=dQw4w9.gXcQ", std::nullopt},   // a full stop
        {"https://www.youtube.com/watch?v=-_w4w9WgXcQ", "-_w4w9WgXcQ"},
        {"https://www.youtube.com/watch?v=d\u00e9w4w9WgXcQ", "d\u00e9w4w9WgXcQ"},  // letters in the Unicode sense
        {"https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg", std::nullopt},        // an image host
        {"https://vimeo.com/watch?v=dQw4w9WgXcQ", std::nullopt},
        {"Never Gonna https://youtu.be/dQw4w9WgXcQ", std::nullopt},  // a title with a space holding a link
        {"dQw4w9WgXcQ", std::nullopt},                               // an id alone is not a link
        {"", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        // The table holds UTF-8. Decoded as such, the row with the accented letter has eleven
        // characters, although it takes twelve bytes; read as Latin-1 it would be one too long.
        EXPECT_EQ(YouTubeLink::videoID(QString::fromUtf8(text), kService), id);
    }
}

TEST(YouTubeLink, BuildsTheWatchAndOEmbedAddresses) {
    EXPECT_EQ(YouTubeLink::watchURL(QStringLiteral("dQw4w9WgXcQ"), kService).toString(),
              QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    const QUrl oEmbed = YouTubeLink::oEmbedURL(QStringLiteral("dQw4w9WgXcQ"), kService);
    // The endpoint is compared without its query, and the query item by item below, so the order
    // of the items is left open.
    EXPECT_EQ(oEmbed.toString(QUrl::RemoveQuery), QStringLiteral("https://www.youtube.com/oembed"));
    const QUrlQuery query(oEmbed);
    // The nested address has its own "?" and "=", so it is asked for fully decoded. The default
    // decoding may leave some percent codes in place.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
}

// Members are destroyed in reverse order, so the network manager goes before the server it talks
// to.
class YouTubeLookup : public ::testing::Test {
protected:
    // Runs one look-up to its end against the given endpoint and hands back its result. A look-up
    // that hangs fails the test after ten seconds and comes back as an error, so callers can go on
    // to check ok() as usual.
    Result<YouTubeLink::VideoInfo> lookUp(const QUrl& endpoint) {
        // A copy, because the shared service value is const and the other tests need its real
        // endpoint.
        YouTubeLink::Service service = kService;
        service.oEmbedEndpoint = endpoint;
        const auto future = YouTubeLink::lookup(QStringLiteral("dQw4w9WgXcQ"), network, service);
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 10s)) << "the look-up never ended";
        // A future can be finished and still hold no result, for example after a cancel, and
        // result() must not be called on one like that.
        if (!future.isFinished() || future.resultCount() == 0) return makeError("test", "never ended");
        return future.result();
    }

    FakeHttpServer server;
    QNetworkAccessManager network;
};

// The author comes back as sent, " - Topic" included: the look-up does not trim it, cleanedArtist
// does that. The "type" key in the answer is ignored.
TEST_F(YouTubeLookup, AsksForTheWatchPageAsJSONAndReadsTitleAndAuthor) {
    server.route("GET", "/oembed", Reply::json(R"({"title":"Song","author_name":"Band - Topic","type":"video"})"));
    const auto found = lookUp(server.url(QStringLiteral("/oembed")));
    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_EQ(*found, (YouTubeLink::VideoInfo{QStringLiteral("Song"), QStringLiteral("Band - Topic")}));

    // One look-up makes exactly one request, which also makes front() below the request of this
    // look-up.
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    const QUrlQuery query(QString::fromLatin1(request.query()));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), QStringLiteral("json"));

    // An author that is not text, here the number 7, counts as no author and the look-up still
    // succeeds. The title has no such leniency, as the next test shows.
    server.route("GET", "/plain", Reply::json(R"({"title":"Song","author_name":7})"));
    const auto noAuthor = lookUp(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(noAuthor.ok());
    EXPECT_EQ(*noAuthor, (YouTubeLink::VideoInfo{QStringLiteral("Song"), std::nullopt}));
}

TEST_F(YouTubeLookup, AnswersItCannotUseAreUnavailableAndOtherFailuresPassOn) {
    // The 404 answer carries a usable title, which shows that an error status settles the matter
    // whatever the body says. The last three have status 200 but hold no title text in a top-level
    // object.
    const std::pair<const char*, Reply> unavailable[] = {
        {"404", Reply::json(R"({"title":"Song"})", 404)},
        {"401", Reply::text("Unauthorized", 401)},
        {"500", Reply::text("oops", 500)},
        {"no title", Reply::json(R"({"author_name":"Band"})")},
        {"a title that is not text", Reply::json(R"({"title":5})")},
        {"an array", Reply::json(R"([{"title":"Song"}])")},
    };
    int n = 0;
    for (const auto& [what, reply] : unavailable) {
        SCOPED_TRACE(what);
        // Each case gets a path of its own, from /case1/oembed to /case6/oembed, so no case can be
        // served the answer routed for another.
        const QString path = QStringLiteral("/case%1/oembed").arg(++n);
        server.route("GET", path.toLatin1(), reply);
        const auto found = lookUp(server.url(path));
        ASSERT_FALSE(found.ok());
        EXPECT_TRUE(YouTubeLink::isLookupError(found.error(), YouTubeLink::LookupError::unavailable));
        // The message is the fixed text, not something from the answer such as "oops".
        EXPECT_EQ(found.error().message, YouTubeLink::kUnavailableText);
    }

    // A 200 answer that is not JSON keeps the parser's own error and is not turned into
    // "unavailable". The array above did parse, so it fell on the other side of that line.
    server.route("GET", "/html/oembed", Reply::text("<html>busy</html>", 200, "text/html"));
    const auto notJSON = lookUp(server.url(QStringLiteral("/html/oembed")));
    ASSERT_FALSE(notJSON.ok());
    EXPECT_EQ(notJSON.error().domain, "json");

    // Nothing listens at this address, so there is no HTTP status at all, and Qt's own error code
    // reaches the caller unchanged.
    const auto refused = lookUp(FakeHttpServer::refusingUrl(QStringLiteral("/oembed")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain, "network");
    EXPECT_EQ(refused.error().code, QNetworkReply::ConnectionRefusedError);
}

// The endings are tested once each, in the order " - Topic", "VEVO", "Official", and what is left
// is trimmed. "Tidewaters VEVO" loses "VEVO" and then the space before it. "VEVO" alone leaves
// nothing, which gives no artist and not an empty one.
TEST(YouTubeLink, CleanedArtistDropsTheServiceDecorations) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"The Tidewaters - Topic", "The Tidewaters"},
        {"TidewatersVEVO", "Tidewaters"},
        {"Tidewaters VEVO", "Tidewaters"},
        {"Tidewaters Official", "Tidewaters"},
        {"TidewatersOfficial", "Tidewaters"},
        {"Tidewaters - TopicVEVO", "Tidewaters - Topic"},  // " - Topic" was tested before "VEVO" went
        {"Tidewaters VEVO Official", "Tidewaters VEVO"},   // "VEVO" was tested before " Official" went
        {"Tidewaters vevo", "Tidewaters vevo"},            // letter case counts
        {"VEVO", std::nullopt},
        {" \t\u00a0", std::nullopt},
        {"\u2003Tidewaters\t", "Tidewaters"},
        {"Tidewaters\n", "Tidewaters\n"},  // line breaks are not trimmed
    };
    for (const auto& [author, artist] : cases) {
        SCOPED_TRACE(author.value_or("<none>"));
        EXPECT_EQ(YouTubeLink::cleanedArtist(author), artist);
        // The title passed along makes no difference to the artist in these rows.
        EXPECT_EQ(YouTubeLink::cleanedArtistAndTitle("Any Title", author), artist);
    }
}
