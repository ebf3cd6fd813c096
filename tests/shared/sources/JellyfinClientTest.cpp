// The Jellyfin and Emby client against a fake server that checks the raw requests.

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shared/AppPaths.h"
#include "shared/sources/JellyfinClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

// The device name mixes characters that a quoted header value handles differently. Checked against
// kIdentity, ë becomes e, the curly apostrophe a straight one and the full-width L a plain L,
// while the double quotes and the check mark vanish. The space before the check mark stays, so the
// expected name is "Zoe's Laptop Pro " with a space at its end. A change to this name needs the
// same change in kIdentity.
MusicSources::Setup zoesLaptop() {
    MusicSources::Setup setup = testSetup();
    setup.deviceName = QString::fromUtf8("Zoë’s Ｌaptop \"Pro\" ✓");
    return setup;
}


// An empty name is replaced by one made from the id, so audio("x1") is titled "Song x1". Tests
// that compare titles rely on this form.
json::Json audio(const QString& id, const QString& name = {}) {
    return {{"Id", id.toStdString()}, {"Name", (name.isEmpty() ? "Song " + id : name).toStdString()}, {"Type", "Audio"}};
}

// Wraps the items as the server's list replies do. Called with an empty list it gives a valid
// reply with no items, which the failure tests use for the request that is meant to succeed.
QByteArray itemsReply(const std::vector<json::Json>& items) {
    return QByteArray::fromStdString(json::Json{{"Items", items}, {"TotalRecordCount", items.size()}}.dump());
}

// Numbers the ids from zero, so audios("a1-", 3) gives a1-0, a1-1 and a1-2. The search drops
// repeated ids, so the prefixes within one library must differ or the expected counts no longer
// add up.
std::vector<json::Json> audios(const QString& prefix, int count) {
    std::vector<json::Json> items;
    for (int i = 0; i < count; ++i) items.push_back(audio(prefix + QString::number(i)));
    return items;
}

class JellyfinTest : public SourcesTest {
protected:
    // The device name goes to the base class, and the device id is stored before a test makes its
    // first request. Both end up in the identity header, which the tests compare as a whole, so
    // neither may be left to chance.
    JellyfinTest() : SourcesTest(zoesLaptop()) {
        settings.setValue(MusicSources::deviceIDKey, "DEVICE-1");
    }

    // The token holds a double quote, a space and a non-ASCII letter on purpose, because the
    // header tests check that it is sent unchanged. Passing std::nullopt as the user gives an
    // account without a user id, which is not the same as leaving the argument out.
    JellyfinClient client(SourceKind kind = SourceKind::jellyfin, std::optional<QString> userID = QStringLiteral("user-7")) {
        SourceAccount account = sources.newAccount(kind, "Home", server.url(), QStringLiteral("zoe"), std::move(userID));
        return JellyfinClient(sources, account, QStringLiteral("tok\"en é"));
    }

    SourceResult<JellyfinClient::SignedIn> signIn(SourceKind kind = SourceKind::jellyfin, QString address = {}) {
        // Only a null address stands for the fake server. An empty one made from "" is not null in
        // Qt, so it reaches the client as typed and can be tested as a bad address.
        if (address.isNull()) address = server.base();
        return await(JellyfinClient::signIn(sources, kind, address, "zoe", "pw", {}));
    }

    // The identity as sent before there is a token. Requests of a signed-in account carry the same
    // text followed by a Token part, which the tests append themselves. The values must agree with
    // the fixture's device name and device id and with the version in the test setup.
    static constexpr const char* kIdentity =
        R"(MediaBrowser Client="Harmolade", Device="Zoe's Laptop Pro ", DeviceId="DEVICE-1", Version="2.3.1")";

    // Googletest builds a new fixture for each test, so the list of recorded requests and the
    // replies start out empty every time.
    FakeHttpServer server;
};

TEST_F(JellyfinTest, SignInSendsTheIdentityAndNamesTheAccountAfterTheServer) {
    server.route("POST", "/Users/AuthenticateByName",
                 Reply::json(R"({"AccessToken":"abc123","User":{"Id":"u-42","Name":"zoe"},"ServerId":"x"})"));
    server.route("GET", "/System/Info/Public", Reply::json(R"({"ServerName":"Attic","Version":"10.9"})"));
    const auto result = signIn();
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    const JellyfinClient::SignedIn& signedIn = result.value();
    // The token is handed back beside the account and is not one of the account's fields checked
    // here. Whoever signs in has to keep both.
    EXPECT_EQ(signedIn.token, "abc123");
    EXPECT_EQ(signedIn.account.name, "Attic");
    EXPECT_EQ(signedIn.account.kind, SourceKind::jellyfin);
    EXPECT_EQ(signedIn.account.baseURL, server.url());
    EXPECT_EQ(signedIn.account.username, "zoe");
    EXPECT_EQ(signedIn.account.userID, "u-42");
    EXPECT_EQ(signedIn.account.legacyAuth, std::nullopt);
    EXPECT_EQ(signedIn.account.alternateURLs, std::nullopt);

    const auto requests = server.requests();
    // The order is part of the check: signing in comes first, and only its success leads to the
    // question for the server's name. That second request is for public information and goes out
    // without any Authorization header.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /Users/AuthenticateByName HTTP/1.1");
    EXPECT_EQ(requests[0].header("Authorization"), kIdentity);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"Username":"zoe","Pw":"pw"})");
    EXPECT_EQ(requests[1].requestLine, "GET /System/Info/Public HTTP/1.1");
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

TEST_F(JellyfinTest, EmbySignInUsesItsOwnHeaderWithoutToken) {
    server.route("POST", "/Users/AuthenticateByName", Reply::json(R"({"AccessToken":"t","User":{"Id":"u"}})"));
    server.route("GET", "/System/Info/Public", Reply::json(R"({"ServerName":""})"));
    const auto result = signIn(SourceKind::emby);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().account.kind, SourceKind::emby);
    // The fallback name is the host alone. The fake server's address also has a port, which must
    // not show up in the name.
    EXPECT_EQ(result.value().account.name, "127.0.0.1") << "an empty server name falls back to the host";
    const Request first = server.requests().at(0);
    // Emby gets the same identity text as Jellyfin under a different header name. At sign-in there
    // is no token yet, so the separate token header must be absent, not empty.
    EXPECT_EQ(first.header("X-Emby-Authorization"), kIdentity);
    EXPECT_EQ(first.header("X-Emby-Token"), std::nullopt);
    EXPECT_EQ(first.header("Authorization"), std::nullopt);
}

TEST_F(JellyfinTest, SignInFailures) {
    // Each row is one reply to the sign-in request and the error it must become. A 500 counts as a
    // refused sign-in, since a wrong password can be answered that way, while a 502 stays a server
    // error with its number. A reply that parses but lacks the token or the user id, or has them
    // in the wrong type, is an unexpected response.
    struct Case {
        const char* what;
        Reply reply;
        SourceError error;
    } cases[] = {
        {"400", Reply::text("bad", 400), SourceError::signInFailed()},
        {"401", Reply::text("no", 401), SourceError::signInFailed()},
        {"403", Reply::text("no", 403), SourceError::signInFailed()},
        {"500 for a wrong password", Reply::text("Error processing request.", 500), SourceError::signInFailed()},
        {"502", Reply::text("gateway", 502), SourceError::server(502)},
        {"not JSON", Reply::text("<html>Jellyfin</html>"), SourceError::unexpectedResponse()},
        {"no AccessToken", Reply::json(R"({"User":{"Id":"u"}})"), SourceError::unexpectedResponse()},
        {"AccessToken not text", Reply::json(R"({"AccessToken":5,"User":{"Id":"u"}})"), SourceError::unexpectedResponse()},
        {"no User", Reply::json(R"({"AccessToken":"t"})"), SourceError::unexpectedResponse()},
        {"User not an object", Reply::json(R"({"AccessToken":"t","User":"u"})"), SourceError::unexpectedResponse()},
        {"no user Id", Reply::json(R"({"AccessToken":"t","User":{"Name":"zoe"}})"), SourceError::unexpectedResponse()},
        {"an array", Reply::json(R"([{"AccessToken":"t"}])"), SourceError::unexpectedResponse()},
    };
    for (const Case& c : cases) {
        // One reply is queued for one sign-in. The count after the loop equals the number of rows
        // only if no failed sign-in went on to ask for the server's name.
        server.enqueue(c.reply);
        const auto result = signIn();
        EXPECT_EQ(errorOf(result), c.error) << c.what;
    }
    EXPECT_EQ(server.requestCount(), static_cast<int>(std::size(cases))) << "no server information after a failure";

    const int before = server.requestCount();
    // These must be refused before anything is sent, which the unchanged request count proves. The
    // scheme check is case-sensitive: HTTPS in capitals is turned down just like ftp.
    for (const char* address : {"", "a b", "HTTPS://x", "ftp://nas"})
        EXPECT_EQ(errorOf(signIn(SourceKind::jellyfin, address)), SourceError::badAddress()) << address;
    EXPECT_EQ(server.requestCount(), before);

    // Nothing accepts connections at this address, so the failure comes from connecting and not
    // from a reply. The error carries the host without the port.
    const auto unreachable = signIn(SourceKind::jellyfin, FakeHttpServer::refusingUrl().toString());
    EXPECT_EQ(errorOf(unreachable), SourceError::unreachable("127.0.0.1"));
}

TEST_F(JellyfinTest, FailingServerInformationStillConnects) {
    const QByteArray signedIn = R"({"AccessToken":"t","User":{"Id":"u"}})";
    // The ways in which the second request can go wrong: an error status, text that is not JSON, a
    // name of the wrong type, a list instead of an object, and a dropped connection. The account
    // is already signed in by then, so none of them may turn into a failure.
    const Reply infos[] = {
        Reply::text("down", 500), Reply::text("not json"), Reply::json(R"({"ServerName":5})"), Reply::json("[]"),
        Reply::hangingUp(),
    };
    for (const Reply& info : infos) {
        // Replies are used up in order, the sign-in first and the server information second. Both
        // must be consumed in each pass, or a leftover would answer the next pass's sign-in.
        server.enqueue(Reply::json(signedIn));
        server.enqueue(info);
        const auto result = signIn();
        ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
        EXPECT_EQ(result.value().account.name, "127.0.0.1");
    }
    // A server identifier as its name is no name.
    server.enqueue(Reply::json(signedIn));
    server.enqueue(Reply::json(R"({"ServerName":"0123456789abcdef0123456789abcdef01234567"})"));
    // Unlike a missing name, which gives the bare host, an identifier gives the kind of server and
    // the host together.
    EXPECT_EQ(signIn().value().account.name, "Jellyfin on 127.0.0.1");
}

TEST_F(JellyfinTest, BothSearchesAreInFlightAtOnce) {
    // The server accepts requests but never answers. If one search waited for the other, the
    // second request would never arrive and the wait below would fail.
    server.setHandler([](const Request&) { return Reply::silence(); });
    std::stop_source stop;
    // The client is a temporary that is gone at the end of this statement, while the search is
    // still running. The search must therefore hold what it needs itself and not refer back to the
    // client.
    auto future = client().search("Queen", 25, stop.get_token());
    ASSERT_TRUE(server.waitForRequests(2)) << "the artist search starts before the name search is answered";
    // A set, because the two requests start together and may arrive in either order.
    std::set<QByteArray> paths;
    for (const Request& r : server.requests()) paths.insert(r.path());
    EXPECT_EQ(paths, (std::set<QByteArray>{"/Items", "/Artists"}));
    // Stopping has to end both pending requests. The result must be a cancellation, not a time-out
    // or a connection error.
    stop.request_stop();
    EXPECT_TRUE(await(future, 3s).isCancelled());
}

// A server with `named` items for the name search, these artists, and for each artist its items.
void serveLibrary(FakeHttpServer& server, std::vector<json::Json> named, std::vector<QString> artists,
                  std::map<QString, std::vector<json::Json>> byArtist) {
    // The data is captured by copy because the handler runs after this function has returned. Name
    // and artist searches get their full lists whatever limit they ask for, so it is the client
    // that has to keep to its number of artists. Only the items of an artist are cut to the limit.
    server.setHandler([=](const Request& r) {
        if (r.path() == "/Artists") {
            std::vector<json::Json> items;
            for (const QString& id : artists) items.push_back({{"Id", id.toStdString()}, {"Name", "Artist"}});
            return Reply::json(itemsReply(items));
        }
        const QString artist = queryItem(r, "ArtistIds");
        if (artist.isEmpty()) return Reply::json(itemsReply(named));
        const auto found = byArtist.find(artist);
        std::vector<json::Json> items = found == byArtist.end() ? std::vector<json::Json>{} : found->second;
        // The minimum makes sure the list only shrinks, never grows with null entries. A request
        // without a Limit reads as 0 and gets no items, so a forgotten limit shows up as missing
        // tracks.
        items.resize(std::min<std::size_t>(items.size(), queryItem(r, "Limit").toUInt()));
        return Reply::json(itemsReply(items));
    });
}

// Gives the artist requests in the order of arrival, as "a1/15" for artist a1 with a limit of 15.
// The two opening searches have no ArtistIds and are left out.
std::vector<QString> artistRequests(const FakeHttpServer& server) {
    std::vector<QString> asked;
    for (const Request& r : server.requests())
        if (!queryItem(r, "ArtistIds").isEmpty()) asked.push_back(queryItem(r, "ArtistIds") + "/" + queryItem(r, "Limit"));
    return asked;
}

TEST_F(JellyfinTest, ArtistTracksFillUpToTheLimit) {
    // With a limit of 25 and 10 tracks found by name, the first artist is asked for 15. It gives
    // 3, so the second is asked for 12 and the third for 9, which makes 10 + 3 + 3 + 3 = 19. The
    // fourth artist is not asked although there is still room, because three artists are the most
    // that are followed. In the second row a1 has 40 tracks but returns the 15 asked for, so 25 is
    // reached and a2 is skipped.
    struct Case {
        const char* what;
        int named;
        std::vector<QString> artists;
        std::map<QString, int> tracks;  // per artist
        std::vector<QString> asked;     // "artist/Limit"
        std::size_t found;
    } cases[] = {
        {"each artist for the difference", 10, {"a1", "a2", "a3", "a4"}, {{"a1", 3}, {"a2", 3}, {"a3", 3}, {"a4", 3}},
         {"a1/15", "a2/12", "a3/9"}, 19},
        {"limit reached after the first", 10, {"a1", "a2"}, {{"a1", 40}}, {"a1/15"}, 25},
        {"name search fills the limit", 25, {"a1"}, {{"a1", 3}}, {}, 25},
        {"no artist", 4, {}, {}, {}, 4},
    };
    for (const Case& c : cases) {
        // A server of its own for each row, so that artistRequests sees only the requests of this
        // search.
        FakeHttpServer fresh;
        std::map<QString, std::vector<json::Json>> byArtist;
        for (const auto& [artist, count] : c.tracks) byArtist[artist] = audios(artist + "-", count);
        serveLibrary(fresh, audios("n", c.named), c.artists, byArtist);
        SourceAccount account = sources.newAccount(SourceKind::jellyfin, "Home", fresh.url(), {}, QStringLiteral("u"));
        const auto result = await(JellyfinClient(sources, account, "t").search("Queen", 25));
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.failureText().toStdString();
        EXPECT_EQ(result.value().size(), c.found) << c.what;
        EXPECT_EQ(artistRequests(fresh), c.asked) << c.what;
    }
}

TEST_F(JellyfinTest, RequestsAndTrackOrder) {
    // Four candidates of which two give no track, one for want of an id and one for want of a
    // name. The id "shared" comes back from the artist with another title, and the copy found by
    // name must win.
    std::vector<json::Json> named = {audio("x1"), audio("shared", "Both"), {{"Name", "no id"}}, {{"Id", "no-name"}}};
    serveLibrary(server, named, {"art"}, {{"art", {audio("a1"), audio("shared", "Again"), audio("a2")}}});
    const auto result = await(client().search("A+B & C", 25));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    std::vector<QString> order;
    for (const SourceTrack& t : result.value()) order.push_back(t.id + ":" + t.title);
    EXPECT_EQ(order, (std::vector<QString>{"x1:Song x1", "shared:Both", "a1:Song a1", "a2:Song a2"}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const Request& r : requests) {
        // The quote inside the token is not escaped and é is sent as UTF-8. This is the exact byte
        // sequence expected, although the inner quote looks as if it closed the value early.
        EXPECT_EQ(r.header("Authorization"), QByteArray(kIdentity) + ", Token=\"tok\"en é\"") << r.requestLine.toStdString();
        EXPECT_EQ(queryItem(r, "userId"), "user-7");
    }
    // The two opening searches can arrive in either order, so the name search is picked out by its
    // path and its missing ArtistIds and not by position.
    const Request* byName = nullptr;
    for (const Request& r : requests)
        if (r.path() == "/Items" && queryItem(r, "ArtistIds").isEmpty()) byName = &r;
    ASSERT_NE(byName, nullptr);
    // The parameters are in byte order, capitals before small letters. In the search term a plus
    // must become %2B, since a bare plus is often read as a space, and the ampersand must become
    // %26 or it would end the value.
    EXPECT_EQ(byName->query(),
              "EnableImages=true&Fields=MediaSources&IncludeItemTypes=Audio&Limit=25&Recursive=true"
              "&searchTerm=A%2BB%20%26%20C&userId=user-7");
    // The last request is certainly the artist's, because it needs the answers to both opening
    // searches before it can be made. Its limit is 25 - 4 = 21.
    const Request& artist = requests.back();
    EXPECT_EQ(artist.path(), "/Items");
    EXPECT_EQ(queryItem(artist, "SortBy"), "Album,ParentIndexNumber,IndexNumber");
    EXPECT_EQ(queryItem(artist, "Limit"), "21") << "the limit less every candidate, also those that give no track";
    for (const Request& r : requests) {
        if (r.path() == "/Artists") {
            EXPECT_EQ(r.query(), "Limit=3&searchTerm=A%2BB%20%26%20C&userId=user-7");
        }
    }
}

TEST_F(JellyfinTest, AccountWithoutUserSendsNoUserId) {
    serveLibrary(server, {audio("x1")}, {}, {});
    ASSERT_TRUE(await(client(SourceKind::jellyfin, std::nullopt).search("q", 25)).ok());
    for (const Request& r : server.requests()) EXPECT_FALSE(r.query().contains("userId")) << r.requestLine.toStdString();
}

TEST_F(JellyfinTest, SearchFailures) {
    // Each row breaks one request and answers the others properly, so the error can only come from
    // that one. In the last row the name search finds nothing, which leaves room for artist tracks
    // and so causes the request that fails. A failure in any of the three steps fails the search,
    // even when other steps succeeded.
    struct Case {
        const char* what;
        std::function<Reply(const Request&)> answer;
        SourceError error;
    } cases[] = {
        {"token no longer accepted", [](const Request& r) {
             return r.path() == "/Artists" ? Reply::text("", 401) : Reply::json(itemsReply({}));
         }, SourceError::signInFailed()},
        {"name search not JSON", [](const Request& r) {
             return r.path() == "/Items" ? Reply::text("<html>") : Reply::json(itemsReply({}));
         }, SourceError::unexpectedResponse()},
        {"artist search not JSON", [](const Request& r) {
             return r.path() == "/Artists" ? Reply::text("nope") : Reply::json(itemsReply({}));
         }, SourceError::unexpectedResponse()},
        {"artist tracks fail", [](const Request& r) {
             if (r.path() == "/Artists") return Reply::json(R"({"Items":[{"Id":"a"}]})");
             return queryItem(r, "ArtistIds").isEmpty() ? Reply::json(itemsReply({})) : Reply::text("", 503);
         }, SourceError::server(503)},
    };
    for (const Case& c : cases) {
        server.setHandler(c.answer);
        const auto result = await(client().search("q", 25));
        EXPECT_EQ(errorOf(result), c.error) << c.what;
    }

    // A reply without a proper "Items" array has no items, and is no failure.
    for (const char* body : {"{}", R"({"Items":{}})", R"({"Items":[1,2]})", "[]", "null"}) {
        server.setHandler([body](const Request&) { return Reply::json(body); });
        const auto result = await(client().search("q", 25));
        ASSERT_TRUE(result.ok()) << body;
        EXPECT_TRUE(result.value().empty()) << body;
    }
}

TEST_F(JellyfinTest, ItemFields) {
    const JellyfinClient jellyfin = client();
    const auto track = [&](const char* item) { return jellyfin.track(json::parse(item)); };

    // The media source's container wins over the item's own, and MPEG is turned into the extension
    // mp3. RunTimeTicks counts units of 100 nanoseconds, so 1800000000 / 10000000 = 180 seconds.
    // The first entry of Artists is preferred to AlbumArtist.
    const auto full = track(R"({"Id":"i1","Name":"Bohemian","Artists":["Queen","Other"],"AlbumArtist":"QA",
        "Album":"Opera","RunTimeTicks":1800000000,"MediaSources":[{"Container":"MPEG","Size":4200000}],
        "Container":"flac","ImageTags":{"Primary":"tag1"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->artist, "Queen");
    EXPECT_EQ(full->album, "Opera");
    EXPECT_EQ(full->duration, 180.0);
    EXPECT_EQ(full->fileExtension, "mp3");
    EXPECT_EQ(full->size, 4200000);
    EXPECT_EQ(full->artworkURL->toString(QUrl::FullyEncoded), server.base() + "/Items/i1/Images/Primary?maxHeight=300&tag=tag1");
    EXPECT_EQ(full->downloadURL.toString(QUrl::FullyEncoded), server.base() + "/Items/i1/Download");
    EXPECT_EQ(full->downloadHeaders,
              (std::map<QString, QString>{{"Authorization", QString(kIdentity) + ", Token=\"tok\"en é\""}}));

    // The fallbacks: an empty Artists list gives way to AlbumArtist, and an item with no primary
    // image of its own uses the album's, which takes both the album's id and its image tag. Ticks
    // written as a floating-point number count as well.
    const auto plain = track(R"({"Id":"i2","Name":"T","Artists":[],"AlbumArtist":"QA","RunTimeTicks":1800000000.0,
        "Container":"FLAC","AlbumId":"al","AlbumPrimaryImageTag":"at","ImageTags":{"Logo":"x"}})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->artist, "QA");
    EXPECT_EQ(plain->album, std::nullopt);
    EXPECT_EQ(plain->duration, 180.0);
    EXPECT_EQ(plain->fileExtension, "flac") << "without media sources the item's own container";
    EXPECT_EQ(plain->size, std::nullopt);
    EXPECT_EQ(plain->artworkURL->toString(QUrl::FullyEncoded), server.base() + "/Items/al/Images/Primary?maxHeight=300&tag=at");

    // Values of the wrong type are treated as absent and do not cost the track. The number in
    // Artists spoils the whole list, so even "A" is not used. The album has an id but no image
    // tag, so there is no picture to fall back on.
    const auto bare = track(R"({"Id":"i3","Name":"T","Artists":["A",5],"MediaSources":[],"ImageTags":{"Primary":7},
        "AlbumId":"al","RunTimeTicks":"long"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->artist, std::nullopt);
    EXPECT_EQ(bare->duration, std::nullopt);
    EXPECT_EQ(bare->fileExtension, std::nullopt);
    EXPECT_EQ(bare->artworkURL, std::nullopt);

    // One tag that is not text spoils the whole map, the primary tag beside it included.
    const auto oddTags = track(R"({"Id":"i4","Name":"T","ImageTags":{"Primary":"t","Logo":7}})");
    ASSERT_TRUE(oddTags);
    EXPECT_EQ(oddTags->artworkURL, std::nullopt);

    // An id and a name are the two things a track can't do without, and both must be text. A
    // numeric id is not converted.
    EXPECT_FALSE(track(R"({"Name":"no id"})"));
    EXPECT_FALSE(track(R"({"Id":"no name"})"));
    EXPECT_FALSE(track(R"({"Id":5,"Name":"T"})"));
}

TEST_F(JellyfinTest, TracksDownloadFromTheirKindsAddress) {
    auto temporary = paths::privateTemporaryFolder();
    ASSERT_TRUE(temporary.ok());
    // A random name keeps runs apart that happen at the same time.
    const std::filesystem::path into = temporary.value() / ("jellyfin-" + Uuid::random().toString());
    // The server answers any path alike, so a wrong address would still download. The checks on
    // the request line are what tell the two kinds apart.
    server.setHandler([](const Request&) { return Reply::text("ID3", 200, "audio/mpeg"); });
    const json::Json item = json::parse(R"({"Id":"i9","Name":"Song","MediaSources":[{"Container":"mp3"}]})");

    const auto emby = client(SourceKind::emby).track(item);
    ASSERT_TRUE(emby);
    ASSERT_TRUE(await(client(SourceKind::emby).download(*emby, into, {})).ok());
    const Request embyRequest = server.requests().back();
    EXPECT_EQ(embyRequest.requestLine, "GET /Audio/i9/stream?static=true HTTP/1.1");
    // Emby gets the token twice, inside the identity header and bare in a header of its own.
    // Jellyfin gets it only inside Authorization.
    EXPECT_EQ(embyRequest.header("X-Emby-Authorization"), QByteArray(kIdentity) + ", Token=\"tok\"en é\"");
    EXPECT_EQ(embyRequest.header("X-Emby-Token"), "tok\"en é");
    EXPECT_EQ(embyRequest.header("Authorization"), std::nullopt);

    const auto jellyfin = client().track(item);
    ASSERT_TRUE(await(client().download(*jellyfin, into, {})).ok());
    const Request jellyfinRequest = server.requests().back();
    EXPECT_EQ(jellyfinRequest.requestLine, "GET /Items/i9/Download HTTP/1.1");
    EXPECT_TRUE(jellyfinRequest.header("Authorization"));
    EXPECT_EQ(jellyfinRequest.header("X-Emby-Token"), std::nullopt);
    // The file name is made from the track's title and the container's extension.
    EXPECT_EQ(readFile(into / "Song.mp3"), "ID3");
    std::filesystem::remove_all(into);
}

}  // namespace
