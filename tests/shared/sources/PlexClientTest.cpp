// The Plex client against fake servers on 127.0.0.1 that stand for a server's addresses.

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shared/sources/PlexClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {


// The short time-out applies while there is another address left to try. The 250 ms lie well below
// the 700 ms and 3 s used further down, so a test can tell which limit was in force.
MusicSources::Setup shortFallback() {
    MusicSources::Setup setup = testSetup();
    setup.timeouts.fallback = 250ms;
    return setup;
}

// A direct track with just enough to be playable: a numeric key, a title, and one part with a path
// to download. The extra braces matter, as they make Media and Part lists with one object each.
json::Json trackEntry(int key, const char* title = "Song") {
    return {{"type", "track"}, {"ratingKey", key}, {"title", title},
            {"Media", {{{"container", "flac"}, {"Part", {{{"key", "/library/parts/" + std::to_string(key) + "/file.flac"}}}}}}}};
}
// An artist or album as it appears in a hub. The key is text here and a number in trackEntry, so
// the tests cover both forms. It has no media, so it can only lead to tracks through a second
// request.
json::Json entry(const char* type, int key) { return {{"type", type}, {"ratingKey", std::to_string(key)}, {"title", "x"}}; }
json::Json hub(const char* type, std::vector<json::Json> metadata) { return {{"type", type}, {"Metadata", metadata}}; }

// The reply to a search. The reply to an expansion, made by metadataReply, has its entries
// directly under MediaContainer without hubs around them.
QByteArray hubsReply(std::vector<json::Json> hubs) {
    return QByteArray::fromStdString(json::Json{{"MediaContainer", {{"size", hubs.size()}, {"Hub", hubs}}}}.dump());
}
QByteArray metadataReply(std::vector<json::Json> metadata) {
    return QByteArray::fromStdString(json::Json{{"MediaContainer", {{"Metadata", metadata}}}}.dump());
}

class PlexTest : public SourcesTest {
protected:
    PlexTest() : SourcesTest(shortFallback()) { settings.setValue(MusicSources::deviceIDKey, "DEVICE-1"); }

    // The user id of a Plex account holds the server's machine identifier. Alternates are the
    // addresses tried after the base one, and a test that needs a different first address passes
    // it as the base. The 3 s are the normal limit for a request, as opposed to the short fallback
    // one.
    PlexClient client(const QString& token = QStringLiteral("tok-9"), std::optional<std::vector<QUrl>> alternates = {},
                      QUrl base = {}) {
        SourceAccount account = sources.newAccount(SourceKind::plex, "Attic", base.isEmpty() ? server.url() : base,
                                                   std::nullopt, QStringLiteral("machine-1"));
        account.alternateURLs = std::move(alternates);
        return PlexClient(sources, account, token, 3s);
    }
    // The token defaults to a null string, which is the case of a server that lets the local
    // network in without one.
    SourceResult<SourceAccount> connect(const QString& address, const QString& token = {}) {
        return await(PlexClient::connect(sources, address, token, 3s));
    }

    FakeHttpServer server;
};

TEST_F(PlexTest, ConnectAsksTheServerWhoItIs) {
    server.enqueue(Reply::json(R"({"MediaContainer":{"friendlyName":"Attic","machineIdentifier":"abc123","version":"1.40"}})"));
    const auto result = connect(server.base());
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    EXPECT_EQ(result.value().name, "Attic");
    EXPECT_EQ(result.value().kind, SourceKind::plex);
    // The base address is kept as reached, port included, while the machine identifier is stored
    // as the user id. Plex has no user name here, so that field stays empty.
    EXPECT_EQ(result.value().baseURL, server.url());
    EXPECT_EQ(result.value().userID, "abc123");
    EXPECT_EQ(result.value().username, std::nullopt);
    EXPECT_EQ(result.value().alternateURLs, std::nullopt);

    const Request request = server.requests().at(0);
    EXPECT_EQ(request.requestLine, "GET /?X-Plex-Client-Identifier=DEVICE-1&X-Plex-Product=Harmolade HTTP/1.1")
        << "an empty token puts none in the address";
    // Plex answers in XML unless JSON is asked for, so this header is needed for the reply to be
    // parsed at all.
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("X-Plex-Product"), "Harmolade");
    EXPECT_EQ(request.header("X-Plex-Version"), "2.3.1");
    EXPECT_EQ(request.header("X-Plex-Client-Identifier"), "DEVICE-1");
    EXPECT_EQ(request.header("X-Plex-Device-Name"), "Studio");
    EXPECT_EQ(request.header("X-Plex-Token"), std::nullopt);

    // A token travels in the address only; the typed address is trimmed.
    server.enqueue(Reply::json(R"({"MediaContainer":{}})"));
    // An empty MediaContainer is enough to connect, since its name and identifier are both
    // optional. The blanks and the closing slash around the address must not stop it from being
    // reached.
    const auto withToken = connect(QStringLiteral("  ") + server.base() + QStringLiteral("/ "), "tok-9");
    ASSERT_TRUE(withToken.ok()) << withToken.failureText().toStdString();
    EXPECT_EQ(withToken.value().name, "127.0.0.1") << "no friendly name: the host";
    EXPECT_EQ(withToken.value().userID, std::nullopt);
    const Request second = server.requests().at(1);
    EXPECT_EQ(queryItem(second, "X-Plex-Token"), "tok-9");
    EXPECT_EQ(second.header("X-Plex-Token"), std::nullopt);
}

TEST_F(PlexTest, ConnectNamesAndFailures) {
    // A row without an error must connect and give the name. Only a missing or malformed
    // MediaContainer makes the reply unexpected. A name or identifier of the wrong type is passed
    // over, and a name that looks like an identifier is replaced by the kind of server and the
    // host. A 500 stays a server error here, unlike at the Jellyfin sign-in.
    struct Case {
        const char* what;
        Reply reply;
        std::optional<SourceError> error;
        QString name;
    } cases[] = {
        {"identifier as name", Reply::json(R"({"MediaContainer":{"friendlyName":"0123abcd-0123"}})"), {}, "Plex on 127.0.0.1"},
        {"name not text", Reply::json(R"({"MediaContainer":{"friendlyName":5,"machineIdentifier":7}})"), {}, "127.0.0.1"},
        {"no MediaContainer", Reply::json(R"({"friendlyName":"Attic"})"), SourceError::unexpectedResponse(), {}},
        {"MediaContainer not an object", Reply::json(R"({"MediaContainer":[]})"), SourceError::unexpectedResponse(), {}},
        {"a list", Reply::json(R"([{"MediaContainer":{}}])"), SourceError::unexpectedResponse(), {}},
        {"not JSON", Reply::text("<MediaContainer/>", 200, "text/xml"), SourceError::unexpectedResponse(), {}},
        {"401", Reply::text("no", 401), SourceError::signInFailed(), {}},
        {"500", Reply::text("down", 500), SourceError::server(500), {}},
    };
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        const auto result = connect(server.base());
        if (c.error) {
            EXPECT_EQ(errorOf(result), c.error) << c.what;
        } else {
            ASSERT_TRUE(result.ok()) << c.what;
            EXPECT_EQ(result.value().name, c.name) << c.what;
        }
    }
    // The blank inside the host makes the address invalid. The refusing address below it is valid
    // and fails only when connecting.
    EXPECT_EQ(errorOf(connect("nas box")), SourceError::badAddress());
    EXPECT_EQ(errorOf(connect(FakeHttpServer::refusingUrl().toString())), SourceError::unreachable("127.0.0.1"));
}

TEST_F(PlexTest, PlexPortIsAddedToABareHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"nas", "nas:32400"},
        {"nas/", "nas:32400"},
        {"192.168.1.5 ", "192.168.1.5:32400"},
        {" 10.0.0.2// ", "10.0.0.2:32400"},
        {"nas:8080", "nas:8080"},
        {"http://nas", "http://nas"},
        {"https://nas.example/", "https://nas.example"},
        {"[fe80::1]", "[fe80::1]"},
    };
    for (const auto& [typed, completed] : cases) EXPECT_EQ(PlexClient::withDefaultPort(typed), completed) << typed;
}

TEST_F(PlexTest, TracksFromMetadata) {
    const PlexClient plex = client();
    // Nearly every field has a rival that must lose: originalTitle goes before grandparentTitle,
    // parentThumb before thumb, and the part's container before that of the media. The rows
    // further down remove the winners one by one to show the fallback.
    const json::Json full = {
        {"type", "track"}, {"ratingKey", 501}, {"title", "Paper Lanterns"}, {"originalTitle", "Mara Vell"},
        {"grandparentTitle", "The Tidewaters"}, {"parentTitle", "Harbour"}, {"duration", 250},
        {"parentThumb", "/library/metadata/5/thumb/17"}, {"thumb", "/t"},
        {"Media", {{{"container", "mp3"}, {"Part", {{{"key", "/library/parts/9/1/file.mp4"}, {"container", "MP4"}, {"size", 4096}}}}}}},
    };
    const auto track = plex.track(full);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->id, "501");
    EXPECT_EQ(track->title, "Paper Lanterns");
    EXPECT_EQ(track->artist, "Mara Vell");
    EXPECT_EQ(track->album, "Harbour");
    // Plex gives the duration in milliseconds, so 250 becomes 0.25 seconds.
    EXPECT_EQ(track->duration, 0.25);
    // The container MP4 becomes m4a, as these are audio files. Other containers only change to
    // small letters.
    EXPECT_EQ(track->fileExtension, "m4a");
    EXPECT_EQ(track->size, 4096);
    // The token travels in the download address, so no headers are needed. That makes the address
    // itself a secret to be kept like the token.
    EXPECT_TRUE(track->downloadHeaders.empty());
    EXPECT_EQ(track->downloadURL.toString(QUrl::FullyEncoded),
              server.base() + "/library/parts/9/1/file.mp4?X-Plex-Client-Identifier=DEVICE-1&X-Plex-Product=Harmolade"
                              "&X-Plex-Token=tok-9&download=1");
    ASSERT_TRUE(track->artworkURL);
    // The picture is not fetched from its own path but through the server's scaling service, which
    // takes that path as a parameter and the wanted size beside it.
    EXPECT_EQ(track->artworkURL->path(), "/photo/:/transcode");
    EXPECT_EQ(queryItem(*track->artworkURL, "url"), "/library/metadata/5/thumb/17");
    EXPECT_EQ(queryItem(*track->artworkURL, "width"), "300");
    EXPECT_EQ(queryItem(*track->artworkURL, "height"), "300");
    EXPECT_EQ(queryItem(*track->artworkURL, "minSize"), "1");
    EXPECT_EQ(queryItem(*track->artworkURL, "X-Plex-Token"), "tok-9");

    // Each change to the full entry, and what it gives.
    struct Case {
        const char* what;
        std::function<void(json::Json&)> change;
        std::function<bool(const std::optional<SourceTrack>&)> holds;
    } cases[] = {
        {"not a track", [](json::Json& j) { j["type"] = "album"; }, [](const auto& t) { return !t; }},
        {"no rating key", [](json::Json& j) { j.erase("ratingKey"); }, [](const auto& t) { return !t; }},
        {"text rating key", [](json::Json& j) { j["ratingKey"] = "r-7"; }, [](const auto& t) { return t && t->id == "r-7"; }},
        {"no title", [](json::Json& j) { j["title"] = nullptr; }, [](const auto& t) { return !t; }},
        {"no media", [](json::Json& j) { j.erase("Media"); }, [](const auto& t) { return !t; }},
        {"empty media", [](json::Json& j) { j["Media"] = json::Json::array(); }, [](const auto& t) { return !t; }},
        {"empty part", [](json::Json& j) { j["Media"][0]["Part"] = json::Json::array(); }, [](const auto& t) { return !t; }},
        {"part without key", [](json::Json& j) { j["Media"][0]["Part"][0].erase("key"); }, [](const auto& t) { return !t; }},
        {"float duration", [](json::Json& j) { j["duration"] = 250.0; }, [](const auto& t) { return t && t->duration == 0.25; }},
        {"text duration", [](json::Json& j) { j["duration"] = "250"; }, [](const auto& t) { return t && !t->duration; }},
        {"media container", [](json::Json& j) { j["Media"][0]["Part"][0].erase("container"); },
         [](const auto& t) { return t && t->fileExtension == "mp3"; }},
        {"mp4 in any case", [](json::Json& j) { j["Media"][0]["Part"][0]["container"] = "mP4"; },
         [](const auto& t) { return t && t->fileExtension == "m4a"; }},
        {"FLAC", [](json::Json& j) { j["Media"][0]["Part"][0]["container"] = "FLAC"; },
         [](const auto& t) { return t && t->fileExtension == "flac"; }},
        {"no container", [](json::Json& j) { j["Media"][0].erase("container"); j["Media"][0]["Part"][0].erase("container"); },
         [](const auto& t) { return t && !t->fileExtension; }},
        {"grandparent artist", [](json::Json& j) { j.erase("originalTitle"); },
         [](const auto& t) { return t && t->artist == "The Tidewaters"; }},
        {"thumb", [](json::Json& j) { j.erase("parentThumb"); }, [](const auto& t) { return t && queryItem(*t->artworkURL, "url") == "/t"; }},
        {"no picture", [](json::Json& j) { j.erase("parentThumb"); j.erase("thumb"); },
         [](const auto& t) { return t && !t->artworkURL; }},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh copy of the full entry, so a result is due to that one
        // change. An entry without a key, a title or a part to download gives no track, while a
        // missing or mistyped duration, container or picture only leaves that field empty.
        json::Json changed = full;
        c.change(changed);
        EXPECT_TRUE(c.holds(plex.track(changed))) << c.what;
    }
}

TEST_F(PlexTest, AFullTrackHubMakesOneRequest) {
    // Two direct tracks already meet the limit of 2. The artist and the album are there as bait:
    // following either would make a second request.
    server.enqueue(Reply::json(hubsReply({hub("track", {trackEntry(1), trackEntry(2)}), hub("artist", {entry("artist", 7)}),
                                          hub("album", {entry("album", 8)})})));
    const auto result = await(client().search("Lantern & co", 2));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    EXPECT_EQ(result.value().size(), 2u);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].target,
              "/hubs/search?X-Plex-Client-Identifier=DEVICE-1&X-Plex-Product=Harmolade&X-Plex-Token=tok-9"
              "&includeCollections=0&limit=2&query=Lantern%20%26%20co");
}

TEST_F(PlexTest, ArtistsThenAlbumsFillUpToTheLimit) {
    // The hubs come in mixed order and the tracks are spread over two of them. The client has to
    // gather the direct tracks from both first, then go through artists, then albums, whatever
    // order the server chose.
    server.setHandler([](const Request& r) {
        const QByteArray path = r.path();
        if (path == "/hubs/search")
            return Reply::json(hubsReply({
                hub("artist", {entry("artist", 11), entry("artist", 12), entry("artist", 13), entry("artist", 14)}),
                hub("track", {trackEntry(1)}),
                hub("album", {entry("album", 21), {{"type", "album"}, {"title", "no key"}}, entry("album", 23),
                              entry("album", 24), entry("album", 25)}),
                hub("track", {trackEntry(2)}),
            }));
        // Every expansion gives one track of its own and the direct track 1 again.
        const int key = path.split('/').at(3).toInt();
        return Reply::json(metadataReply({trackEntry(100 + key), trackEntry(1)}));
    });
    const auto result = await(client().search("x", 100));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    std::vector<QByteArray> paths;
    for (const Request& r : server.requests()) paths.push_back(r.path());
    // Artists are asked for allLeaves, which reaches through their albums to the tracks, and
    // albums for their children. The album without a key uses up one of the three places, so album
    // 24 does not move up.
    EXPECT_EQ(paths, (std::vector<QByteArray>{"/hubs/search", "/library/metadata/11/allLeaves",
                                              "/library/metadata/12/allLeaves", "/library/metadata/21/children",
                                              "/library/metadata/23/children"}))
        << "two artists, then the first three albums (one has no key)";
    std::vector<QString> ids;
    for (const SourceTrack& t : result.value()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<QString>{"1", "2", "111", "112", "121", "123"})) << "each track once, where it came first";

    // Once the limit is reached, the remaining expansions are skipped.
    const int before = server.requestCount();
    // The direct tracks 1 and 2 leave room for one more. Artist 11 brings 111 and a repeated 1,
    // which makes three different tracks, so the search ends after two requests.
    const auto limited = await(client().search("x", 3));
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(server.requestCount() - before, 2);
    EXPECT_EQ(limited.value().size(), 3u);
}

TEST_F(PlexTest, AnEmptyTokenIsInNoAddress) {
    // The search finds only an album, so the track comes from an expansion. This way the addresses
    // of both kinds of request are checked as well as those of the download and the picture.
    server.setHandler([](const Request& r) {
        if (r.path() == "/hubs/search")
            return Reply::json(hubsReply({hub("album", {entry("album", 4)})}));
        json::Json track = trackEntry(5);
        track["thumb"] = "/library/metadata/5/thumb/1";
        return Reply::json(metadataReply({track}));
    });
    const auto result = await(client(QString()).search("x", 10));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    ASSERT_EQ(result.value().size(), 1u);
    const SourceTrack& track = result.value()[0];
    // The picture's address can be read without a check because the handler gives the track a
    // thumb. The identifier and product must still be there, as only the token is left out.
    for (const QUrl& url : {track.downloadURL, *track.artworkURL}) {
        EXPECT_FALSE(url.toString().contains("X-Plex-Token")) << url.toString().toStdString();
        EXPECT_EQ(queryItem(url, "X-Plex-Client-Identifier"), "DEVICE-1");
        EXPECT_EQ(queryItem(url, "X-Plex-Product"), "Harmolade");
    }
    for (const Request& r : server.requests()) {
        EXPECT_FALSE(r.target.contains("X-Plex-Token")) << r.target.toStdString();
        EXPECT_EQ(r.header("X-Plex-Token"), std::nullopt);
    }
}

TEST_F(PlexTest, RepliesWithoutHubsGiveNoTracks) {
    // Valid JSON of an unexpected shape counts as an empty result, down to a hub without Metadata
    // or with an entry that is no object. Text that is not JSON is an error, as the case after the
    // loop shows.
    for (const char* reply : {R"({})", R"({"MediaContainer":{}})", R"({"MediaContainer":{"Hub":{}}})",
                              R"({"MediaContainer":{"Hub":[{"type":"track"}]}})",
                              R"({"MediaContainer":{"Hub":[{"type":"track","Metadata":[1]}]}})"}) {
        server.enqueue(Reply::json(reply));
        const auto result = await(client().search("x", 10));
        ASSERT_TRUE(result.ok()) << reply;
        EXPECT_TRUE(result.value().empty()) << reply;
    }
    server.enqueue(Reply::text("<html/>"));
    EXPECT_EQ(errorOf(await(client().search("x", 10))), SourceError::unexpectedResponse());
    // A failing expansion fails the search.
    server.enqueue(Reply::json(hubsReply({hub("artist", {entry("artist", 1)})})));
    // The search itself succeeded with one artist, and this reply goes to the request for the
    // artist's tracks. Its status becomes the result of the search, not a shorter list of tracks.
    server.enqueue(Reply::text("gone", 404));
    EXPECT_EQ(errorOf(await(client().search("x", 10))), SourceError::server(404));
}

TEST_F(PlexTest, AnUnreachableAddressGivesWayToTheNext) {
    FakeHttpServer alternate;
    // The base address never answers: after the short time-out, the alternate is asked, and it may
    // take longer than that, being the last.
    server.setHandler([](const Request&) { return Reply::silence(); });
    // 700 ms is longer than the fallback limit of 250 ms and shorter than the normal 3 s. The
    // search succeeds only if the last address is given the normal limit.
    alternate.setHandler([](const Request&) { return Reply::json(hubsReply({hub("track", {trackEntry(3)})})).after(700ms); });
    const auto found = await(client("tok-9", std::vector<QUrl>{alternate.url()}).search("x", 5));
    ASSERT_TRUE(found.ok()) << found.failureText().toStdString();
    ASSERT_EQ(found.value().size(), 1u);
    // The tracks must point to the address that worked. Had they kept the base address, each
    // download would run into the same silence again.
    EXPECT_EQ(found.value()[0].downloadURL.port(), alternate.port()) << "the tracks come from the address that answered";
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(alternate.requestCount(), 1);

    // Any other failure is the search's: the alternate is not tried.
    FakeHttpServer failing;
    // A 500 proves that the server was reached, so trying another address would not help and would
    // only hide the error.
    failing.setHandler([](const Request&) { return Reply::text("down", 500); });
    const int asked = alternate.requestCount();
    EXPECT_EQ(errorOf(await(client("tok-9", std::vector<QUrl>{alternate.url()}, failing.url()).search("x", 5))),
              SourceError::server(500));
    EXPECT_EQ(alternate.requestCount(), asked);

    // When every address is unreachable, the last one's failure is the search's.
    const auto nowhere = await(client("tok-9", std::vector<QUrl>{FakeHttpServer::refusingUrl()}, server.url()).search("x", 5));
    EXPECT_EQ(errorOf(nowhere), SourceError::unreachable("127.0.0.1"));
}

}  // namespace
