// The Subsonic client against a fake server that reads the raw requests and checks the token.

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shared/sources/SubsonicClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {


// The token of the Subsonic interface is the MD5 of the password followed by the salt, in small
// hex digits over the UTF-8 bytes. The tests compute it here on their own, so the client isn't
// checked against its own code.
QString md5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The extra text goes inside the response object, right after the version, so it has to bring its
// own leading comma, as in ok(R"(,"type":"g")").
QByteArray ok(const char* more = "") {
    return QByteArray(R"({"subsonic-response":{"status":"ok","version":"1.16.1")") + more + "}}";
}
// Subsonic servers report failures in the body of an ordinary HTTP answer, so a client that looks
// only at the HTTP status would take this for a success.
QByteArray failed(int code) {
    return QByteArray(R"({"subsonic-response":{"status":"failed","version":"1.16.1","error":{"code":)") +
           QByteArray::number(code) + R"(,"message":"no"}}})";
}

// The space, the "+" and the two-byte "ö" would each come out differently if the password were
// hashed or encoded in the wrong form.
const QString kPassword = QString::fromUtf8("pa ss+wörd");

class SubsonicTest : public SourcesTest {
protected:
    // legacyAuth is set only for the older form and otherwise stays empty, just as connect leaves
    // it when the token worked. Passing nullopt for the user name gives an account without one.
    SourceAccount account(std::optional<QString> username = QStringLiteral("zoë"), bool legacy = false) {
        SourceAccount a = sources.newAccount(SourceKind::subsonic, "Home", server.url(), std::move(username), std::nullopt);
        if (legacy) a.legacyAuth = true;
        return a;
    }
    // Builds the client directly from an account and the password. No ping is sent, so the first
    // request a test sees on the server is its own.
    SubsonicClient client(std::optional<QString> username = QStringLiteral("zoë"), bool legacy = false) {
        return SubsonicClient(sources, account(std::move(username), legacy), kPassword);
    }
    SourceResult<SourceAccount> connect(const QString& password = kPassword, QString address = {}) {
        // Tests for null and not for empty: an address given as "" is empty but not null in Qt, so
        // it reaches connect and can be refused there.
        if (address.isNull()) address = server.base();
        return await(SubsonicClient::connect(sources, address, "zoë", password));
    }

    FakeHttpServer server;
};

TEST_F(SubsonicTest, EveryAddressCarriesASaltedToken) {
    server.enqueue(Reply::json(ok()));
    ASSERT_TRUE(await(client().request("ping", {})).ok());
    const Request ping = server.requests().at(0);
    // The salt is new for each address, so it is read back from the request and the expected token
    // is computed from it.
    const QString salt = queryItem(ping, "s");
    EXPECT_EQ(salt.size(), 12);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{12}$").match(salt).hasMatch()) << salt.toStdString();
    // Comparing the whole target also fixes the order of the items by name and shows that "zoë" is
    // sent as its UTF-8 bytes.
    EXPECT_EQ(ping.target, "/rest/ping.view?c=Harmolade&f=json&s=" + salt.toLatin1() + "&t=" +
                               md5(kPassword + salt).toLatin1() + "&u=zo%C3%AB&v=1.16.1");

    // The artwork and download addresses of a track carry their own salt and token.
    const auto track = client().track({{"id", 17}, {"title", "Song"}, {"coverArt", "al-3"}});
    ASSERT_TRUE(track && track->artworkURL);
    const QUrl first = track->downloadURL;
    const QUrl second = client().track({{"id", 17}, {"title", "Song"}})->downloadURL;
    // Each address is checked against its own salt. One that borrowed the salt or the token of
    // another would fail here.
    for (const QUrl& url : {first, second, *track->artworkURL})
        EXPECT_EQ(queryItem(url, "t"), md5(kPassword + queryItem(url, "s"))) << url.toString().toStdString();
    // Both addresses are for the same song, so only a fresh salt can make them differ. Twelve
    // random hex digits make an equal pair by chance negligible.
    EXPECT_NE(queryItem(first, "s"), queryItem(second, "s"));
    EXPECT_NE(queryItem(first, "t"), queryItem(second, "t"));

    // No user name still sends "u"; the older form sends the password and no token.
    const QUrl anonymous = client(std::nullopt).url("ping");
    EXPECT_TRUE(anonymous.query(QUrl::FullyEncoded).contains("&u=&v=1.16.1")) << anonymous.toString().toStdString();
    // The older form writes the UTF-8 bytes of the password in hex after "enc:", here
    // 70612073732b77c3b67264. This only hides it from a casual look and is no encryption. The
    // items "s" and "t" are left out altogether.
    const QUrl legacy = client("zoë", true).url("ping");
    EXPECT_EQ(legacy.query(QUrl::FullyEncoded),
              "c=Harmolade&f=json&p=enc:" + kPassword.toUtf8().toHex() + "&u=zo%C3%AB&v=1.16.1");
}

// The account is named after the server's type, with its first letter made a capital, and the
// host. When the type is missing, empty or not text, the host alone is the name, and connecting
// still succeeds.
TEST_F(SubsonicTest, ConnectChecksThePasswordAndNamesTheServer) {
    struct Case {
        const char* what;
        QByteArray reply;
        QString name;
    } cases[] = {
        {"type", ok(R"(,"type":"navidrome","serverVersion":"0.52")"), "Navidrome on 127.0.0.1"},
        {"no type", ok(), "127.0.0.1"},
        {"empty type", ok(R"(,"type":"")"), "127.0.0.1"},
        {"type not text", ok(R"(,"type":7)"), "127.0.0.1"},
        {"one letter", ok(R"(,"type":"g")"), "G on 127.0.0.1"},
    };
    // The fake checks the token as a real server does.
    QString reply;
    server.setHandler([&](const Request& r) {
        // A wrong token gets code 40, so a connect that succeeds also proves that the token was
        // right.
        if (queryItem(r, "t") != md5(kPassword + queryItem(r, "s"))) return Reply::json(failed(40));
        return Reply::json(reply.toUtf8());
    });
    for (const Case& c : cases) {
        reply = QString::fromUtf8(c.reply);
        const auto result = connect();
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.failureText().toStdString();
        const SourceAccount& account = result.value();
        EXPECT_EQ(account.name, c.name) << c.what;
        EXPECT_EQ(account.kind, SourceKind::subsonic);
        EXPECT_EQ(account.baseURL, server.url());
        EXPECT_EQ(account.username, "zoë");
        EXPECT_EQ(account.userID, std::nullopt);
        EXPECT_EQ(account.legacyAuth, std::nullopt) << "the token form worked";
    }
    // One ping per connect: when the token is accepted, the password form isn't tried. The count
    // is taken before the wrong password adds more requests.
    EXPECT_EQ(server.requestCount(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(errorOf(connect("wrong")), SourceError::signInFailed());
}

// Codes 41, 42 and 10 on the first ping make connect ping once more with the password in place of
// the token. The account then records the form that worked, so that later clients start with it.
TEST_F(SubsonicTest, ServersThatRefuseTheTokenGetThePassword) {
    struct Case {
        int code;  // of the first ping
        QByteArray second;
        // With both optionals empty the second ping succeeds. Otherwise one of them is set: error
        // for a failure that has its own SourceError, subsonicCode for one that only carries the
        // server's number.
        std::optional<SourceError> error;
        std::optional<int> subsonicCode;
    } cases[] = {
        {41, ok(), {}, {}},
        {42, ok(), {}, {}},
        {10, ok(), {}, {}},  // "required parameter is missing": a server that knows only passwords
        {41, failed(40), SourceError::signInFailed(), {}},
        {10, failed(10), {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int before = server.requestCount();
        server.enqueue(Reply::json(failed(c.code)));
        // This reply is used only if connect tries again. The ASSERT on the count ends the test
        // otherwise, so a leftover reply can't answer the first ping of the next row.
        server.enqueue(Reply::json(c.second));
        const auto result = connect();
        // Exactly two, also in the last row: a second code 10 is final and doesn't start another
        // attempt.
        ASSERT_EQ(server.requestCount(), before + 2);
        const Request second = server.requests().back();
        EXPECT_EQ(queryItem(second, "p"), "enc:" + kPassword.toUtf8().toHex());
        EXPECT_FALSE(QUrlQuery(QString::fromLatin1(second.query())).hasQueryItem("s"));
        EXPECT_FALSE(QUrlQuery(QString::fromLatin1(second.query())).hasQueryItem("t"));
        if (!c.error && !c.subsonicCode) {
            ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
            EXPECT_EQ(result.value().legacyAuth, true);
            EXPECT_EQ(result.value().name, "127.0.0.1");
        } else if (c.error) {
            EXPECT_EQ(errorOf(result), c.error);
        } else {
            ASSERT_FALSE(result.ok());
            // After the password form has been tried, code 10 is a plain server failure, and its
            // number is kept for the message.
            EXPECT_EQ(subsonicFailureCode(result.failure()), c.subsonicCode);
        }
    }
}

// Rows with an error are compared by SourceError, the others by the text shown to the user. A
// missing code, or one that isn't a number such as "40" in quotes, counts as 0 and so isn't read
// as a wrong password.
TEST_F(SubsonicTest, ConnectFailures) {
    struct Case {
        const char* what;
        Reply reply;
        std::optional<SourceError> error;
        QString text;
    } cases[] = {
        {"40 wrong password", Reply::json(failed(40)), SourceError::signInFailed(), {}},
        {"50 not authorised", Reply::json(failed(50)), SourceError::signInFailed(), {}},
        {"failed without error", Reply::json(R"({"subsonic-response":{"status":"failed"}})"), {},
         "The server returned an error (Subsonic code 0)."},
        {"code not a number", Reply::json(R"({"subsonic-response":{"status":"failed","error":{"code":"40"}}})"), {},
         "The server returned an error (Subsonic code 0)."},
        {"70 not found", Reply::json(failed(70)), {}, "The server returned an error (Subsonic code 70)."},
        {"HTTP 401", Reply::text("no", 401), SourceError::signInFailed(), {}},
        {"HTTP 500", Reply::text("down", 500), SourceError::server(500), {}},
        {"not JSON", Reply::text("<html>Navidrome</html>"), SourceError::unexpectedResponse(), {}},
        {"no subsonic-response", Reply::json(R"({"status":"ok"})"), SourceError::unexpectedResponse(), {}},
        {"response not an object", Reply::json(R"({"subsonic-response":"ok"})"), SourceError::unexpectedResponse(), {}},
        {"a list", Reply::json("[]"), SourceError::unexpectedResponse(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = server.requestCount();
        server.enqueue(c.reply);
        const auto result = connect();
        ASSERT_FALSE(result.ok());
        // Code 40 in particular isn't tried again: the server understood the token and refused the
        // password, so sending the password itself would gain nothing.
        EXPECT_EQ(server.requestCount(), before + 1) << "only the token-refusing codes are tried again";
        if (c.error) EXPECT_EQ(errorOf(result), c.error);
        else EXPECT_EQ(result.failureText(), c.text);
        EXPECT_FALSE(result.failureText().contains(kPassword));
    }
    const int before = server.requestCount();
    // These addresses are refused before a request is made, so the count stays the same and no
    // password leaves the computer.
    for (const char* address : {"", "nas box", "ftp://nas"})
        EXPECT_EQ(errorOf(connect(kPassword, address)), SourceError::badAddress()) << address;
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(errorOf(connect(kPassword, FakeHttpServer::refusingUrl().toString())), SourceError::unreachable("127.0.0.1"));
}

// Checks the request that is sent and the reading of the reply. A track needs an id that is text
// or a number and a title that is text, and it must not be a video. Of the seven entries, those
// with the ids 17, "tr-2" and "z" pass.
TEST_F(SubsonicTest, SearchAsksForSongsAndReadsThem) {
    server.enqueue(Reply::json(R"({"subsonic-response":{"status":"ok","searchResult3":{"song":[
        {"id":17,"title":"Hello + World","artist":"Mara Vell","album":"Copper","duration":215,"suffix":"FLAC",
         "size":20392,"coverArt":"al-3","isVideo":false},
        {"id":"tr-2","title":"Second","duration":61.5},
        {"title":"No id"},
        {"id":"x","title":5},
        {"id":true,"title":"Boolean id"},
        {"id":"v-1","title":"A video","isVideo":true},
        {"id":"z","title":"Plain","artist":3,"suffix":7,"size":"big"}
    ]}}})"));
    const auto result = await(client().search("Hello + World", 25));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();

    const Request search = server.requests().at(0);
    EXPECT_EQ(search.path(), "/rest/search3.view");
    // The "&" after the value shows that it ends there, and "%2B" keeps the plus sign from being
    // read as a space.
    EXPECT_TRUE(search.query().contains("query=Hello%20%2B%20World&")) << search.target.toStdString();
    EXPECT_EQ(queryItem(search, "songCount"), "25");
    // The search would also return artists and albums, which nothing here reads, so both are
    // turned off with a count of 0.
    EXPECT_EQ(queryItem(search, "artistCount"), "0");
    EXPECT_EQ(queryItem(search, "albumCount"), "0");

    const std::vector<SourceTrack>& tracks = result.value();
    ASSERT_EQ(tracks.size(), 3u);
    const SourceTrack& first = tracks[0];
    // The server sent the number 17. Ids are kept as text, so servers that use numbers and those
    // that use text look the same to callers.
    EXPECT_EQ(first.id, "17");
    EXPECT_EQ(first.title, "Hello + World");
    EXPECT_EQ(first.artist, "Mara Vell");
    EXPECT_EQ(first.album, "Copper");
    EXPECT_EQ(first.duration, 215.0);
    EXPECT_EQ(first.fileExtension, "flac");
    EXPECT_EQ(first.size, 20392);
    // The address itself carries the user, salt and token, so a download needs no extra headers.
    EXPECT_TRUE(first.downloadHeaders.empty());
    EXPECT_EQ(first.downloadURL.path(), "/rest/download.view");
    // In the Subsonic interface format=raw asks for the stored file without conversion, so that
    // the suffix and size reported by the search fit what is downloaded.
    EXPECT_TRUE(first.downloadURL.query().contains("format=raw&id=17&")) << first.downloadURL.toString().toStdString();
    ASSERT_TRUE(first.artworkURL);
    EXPECT_EQ(first.artworkURL->path(), "/rest/getCoverArt.view");
    EXPECT_EQ(queryItem(*first.artworkURL, "id"), "al-3");
    EXPECT_EQ(queryItem(*first.artworkURL, "size"), "300");

    EXPECT_EQ(tracks[1].id, "tr-2");
    EXPECT_EQ(tracks[1].duration, 61.5);
    EXPECT_EQ(tracks[1].artworkURL, std::nullopt);
    // An optional field of the wrong type is dropped on its own, and the track stays. Only a bad
    // id or title costs the whole entry.
    EXPECT_EQ(tracks[2].id, "z");
    EXPECT_EQ(tracks[2].artist, std::nullopt);
    EXPECT_EQ(tracks[2].fileExtension, std::nullopt);
    EXPECT_EQ(tracks[2].size, std::nullopt);
    EXPECT_EQ(tracks[2].duration, std::nullopt);
}

// A status of "ok" makes the search a success even when the list of songs is absent or has another
// shape. A single song given as an object and not in a list isn't read, and entries that are no
// objects are skipped.
TEST_F(SubsonicTest, SearchRepliesWithoutSongsAreEmpty) {
    for (const char* reply : {
             R"({"subsonic-response":{"status":"ok"}})",
             R"({"subsonic-response":{"status":"ok","searchResult3":{}}})",
             R"({"subsonic-response":{"status":"ok","searchResult3":[]}})",
             R"({"subsonic-response":{"status":"ok","searchResult3":{"song":{"id":"1","title":"x"}}}})",
             R"({"subsonic-response":{"status":"ok","searchResult3":{"song":[1,2]}}})",
         }) {
        server.enqueue(Reply::json(reply));
        const auto result = await(client().search("x", 5));
        ASSERT_TRUE(result.ok()) << reply;
        EXPECT_TRUE(result.value().empty()) << reply;
    }
    // Outside connecting, a refused token is the server's error like any other.
    server.enqueue(Reply::json(failed(41)));
    const auto refused = await(client().search("x", 5));
    EXPECT_EQ(refused.failureText(), "The server returned an error (Subsonic code 41).");
}

}  // namespace
