// The Plex PIN sign-in against a fake sign-in service, and server discovery against fake servers that
// stand for a server's local, remote and relay addresses.

#include <atomic>
#include <thread>

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shared/sources/PlexSignIn.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;
using Server = PlexSignIn::Server;

namespace {

// Each test talks to its own local service in place of the real one. The device identifier is
// stored before the test body runs, because sources keeps the first value it reads; a later write
// would not reach the headers and page address that the tests compare.
class PlexSignInTest : public SourcesTest {
protected:
    PlexSignInTest() { settings.setValue(MusicSources::deviceIDKey, "DEVICE-1"); }

    PlexSignIn signIn(std::chrono::milliseconds poll = 20ms) {
        PlexSignIn::Setup setup;
        setup.serviceBase = service.url();
        setup.webSignInPage = QUrl("https://app.example/auth?lang=en");
        setup.pollInterval = poll;
        return PlexSignIn(sources, setup);
    }

    // An empty name leaves the "name" key out altogether, and the identifiers shrink to "id-" and
    // "token-"; ServersOfTheAccount uses this to see the fallback name "Plex".
    static QByteArray resource(const char* name, const char* provides, std::vector<json::Json> connections) {
        json::Json r = {{"provides", provides}, {"clientIdentifier", "id-" + std::string(name)},
                        {"accessToken", "token-" + std::string(name)}, {"connections", connections}};
        if (*name) r["name"] = name;
        return QByteArray::fromStdString(r.dump());
    }
    // An unset flag is left out of the object, which differs from sending false. The protocol is
    // "https" even for http addresses.
    static json::Json connection(const std::string& uri, std::optional<bool> local, std::optional<bool> relay = {}) {
        json::Json c = {{"uri", uri}, {"protocol", "https"}};
        if (local) c["local"] = *local;
        if (relay) c["relay"] = *relay;
        return c;
    }

    FakeHttpServer service;
};

TEST_F(PlexSignInTest, CreatePinAndItsPage) {
    service.enqueue(Reply::json(R"({"id":4242,"code":"ABCD1234","expiresIn":900})", 201));
    const auto pin = await(signIn().createPin());
    ASSERT_TRUE(pin.ok()) << pin.failureText().toStdString();
    EXPECT_EQ(pin.value().id, 4242);
    EXPECT_EQ(pin.value().code, "ABCD1234");
    // FullyEncoded keeps the brackets as %5B and %5D. The page's own lang=en stays in the query,
    // while the sign-in values go into the fragment after "#?".
    EXPECT_EQ(pin.value().authURL.toString(QUrl::FullyEncoded),
              "https://app.example/auth?lang=en#?clientID=DEVICE-1&code=ABCD1234&context%5Bdevice%5D%5Bproduct%5D=Harmolade");

    const Request request = service.requests().at(0);
    EXPECT_EQ(request.requestLine, "POST /api/v2/pins?strong=true HTTP/1.1");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.header("X-Plex-Client-Identifier"), "DEVICE-1");
    EXPECT_EQ(request.header("X-Plex-Product"), "Harmolade");
    EXPECT_EQ(request.header("Accept"), "application/json");

    struct Case {
        const char* what;
        Reply reply;
        SourceError error;
    } cases[] = {
        {"no code", Reply::json(R"({"id":1})"), SourceError::unexpectedResponse()},
        {"code not text", Reply::json(R"({"id":1,"code":7})"), SourceError::unexpectedResponse()},
        {"id as text", Reply::json(R"({"id":"1","code":"X"})"), SourceError::unexpectedResponse()},
        {"fractional id", Reply::json(R"({"id":1.5,"code":"X"})"), SourceError::unexpectedResponse()},
        {"not JSON", Reply::text("<html/>"), SourceError::unexpectedResponse()},
        {"429", Reply::text("slow down", 429), SourceError::server(429)},
    };
    for (const Case& c : cases) {
        service.enqueue(c.reply);
        EXPECT_EQ(errorOf(await(signIn().createPin())), c.error) << c.what;
    }

    // A configured service that is no web address reaches nothing.
    const int asked = service.requestCount();
    for (const char* base : {"", "plex.tv", "file:///etc/plex"}) {
        PlexSignIn::Setup setup = signIn().setup();
        setup.serviceBase = QUrl(base);
        EXPECT_EQ(errorOf(await(PlexSignIn(sources, setup).createPin())), SourceError::unreachable("Plex")) << base;
    }
    EXPECT_EQ(service.requestCount(), asked);
}

TEST_F(PlexSignInTest, WaitingKeepsCheckingUntilATokenComes) {
    // Five answers that mean "not yet": a null, an empty, an absent and a numeric token, and a
    // body that is not even an object. With the token reply the wait takes 5 + 1 = 6 requests, as
    // checked below.
    for (const char* pending : {R"({"id":4242,"authToken":null})", R"({"id":4242,"authToken":""})", R"({"id":4242})",
                                R"({"id":4242,"authToken":5})", R"([])"})
        service.enqueue(Reply::json(pending));
    service.enqueue(Reply::json(R"({"id":4242,"authToken":"account-token"})"));
    const PlexSignIn::Pin pin{4242, "ABCD", {}};
    const auto token = await(signIn().waitForToken(pin));
    ASSERT_TRUE(token.ok()) << token.failureText().toStdString();
    EXPECT_EQ(token.value(), "account-token");
    ASSERT_EQ(service.requestCount(), 6);
    for (const Request& r : service.requests()) EXPECT_EQ(r.requestLine, "GET /api/v2/pins/4242 HTTP/1.1");

    // A failing check ends the wait.
    service.enqueue(Reply::json(R"({"authToken":null})"));
    service.enqueue(Reply::text("expired", 404));
    EXPECT_EQ(errorOf(await(signIn().waitForToken(pin))), SourceError::server(404));
}

TEST_F(PlexSignInTest, AStopEndsTheWaitAtOnceEvenDuringThePause) {
    const PlexSignIn::Pin pin{7, "CODE", {}};
    service.setHandler([](const Request&) { return Reply::json(R"({"authToken":null})"); });
    std::stop_source stop;
    // The PlexSignIn is a temporary that is destroyed at the end of this statement, so the wait
    // has to go on without it. The pause of 60 s is far longer than the 2 s allowed below, so only
    // the stop can end it in time.
    auto waiting = signIn(60s).waitForToken(pin, stop.get_token());
    ASSERT_TRUE(service.waitForRequests(1));
    spinEvents(100ms);  // the answer arrived: the wait is in its pause of a minute
    EXPECT_FALSE(waiting.isFinished());
    stop.request_stop();
    EXPECT_TRUE(await(waiting, 2s).isCancelled());
    EXPECT_EQ(service.requestCount(), 1);

    // Stopped from another thread, during a check.
    service.setHandler([](const Request&) { return Reply::silence(); });
    std::stop_source other;
    // The service never answers here, so the stop has to break off a request in flight rather than
    // a pause. Request counts run on through the test: the first wait made one, and this check
    // makes the second.
    auto checking = signIn().waitForToken(pin, other.get_token());
    ASSERT_TRUE(service.waitForRequests(2));
    // A std::stop_callback runs on the thread that requests the stop. The join makes sure the
    // request is made before the result is awaited.
    std::thread([&other] { other.request_stop(); }).join();
    EXPECT_TRUE(await(checking, 2s).isCancelled());

    // A token stopped beforehand cancels the wait before its first check, so the count stays at 2.
    std::stop_source before;
    before.request_stop();
    EXPECT_TRUE(await(signIn().waitForToken(pin, before.get_token())).isCancelled());
    EXPECT_EQ(service.requestCount(), 2);
}

TEST_F(PlexSignInTest, ServersOfTheAccount) {
    // Attic lists its addresses in the reverse of the expected order. The nameless server mixes
    // usable addresses with three that are dropped: one without a uri, one whose uri is a number
    // and one with a space in the host. Player offers no server and Locked has no token, so
    // neither is expected.
    QByteArray list = "[" +
        resource("Attic", "client,server",
                 {connection("https://relay.example:8443", false, true), connection("https://203.0.113.9:32400", false),
                  connection("http://192.168.1.5:32400", true)}) + "," +
        resource("Player", "player", {connection("http://192.168.1.9:32500", true)}) + "," +
        resource("Spaced", "player, server", {}) + "," +
        resource("", "server",
                 {connection("http://10.0.0.2:32400", true), connection("https://both.example", true, true),
                  connection("http://10.0.0.3:32400", true), connection("https://remote.example", {}),
                  {{"local", true}}, {{"uri", 5}}, connection("http://bad host", true)}) + "," +
        R"({"provides":"server","clientIdentifier":"no-token","name":"Locked"})" + "]";
    service.enqueue(Reply::json(list));
    const auto servers = await(signIn().servers("account-token"));
    ASSERT_TRUE(servers.ok()) << servers.failureText().toStdString();

    const Request request = service.requests().at(0);
    EXPECT_EQ(request.requestLine, "GET /api/v2/resources?includeHttps=1&includeRelay=1 HTTP/1.1");
    EXPECT_EQ(request.header("X-Plex-Token"), "account-token");

    const std::vector<Server> expected = {
        {"id-Attic", "Attic", "token-Attic",
         {QUrl("http://192.168.1.5:32400"), QUrl("https://203.0.113.9:32400"), QUrl("https://relay.example:8443")}},
        {"id-", "Plex", "token-",
         {QUrl("http://10.0.0.2:32400"), QUrl("http://10.0.0.3:32400"), QUrl("https://remote.example"),
          QUrl("https://both.example")}},
    };
    EXPECT_EQ(servers.value(), expected);

    // An entry that is not an object fails the whole reply, unlike a bad connection inside a
    // resource, which is just skipped.
    for (const char* reply : {R"({"resources":[]})", R"([1])", "not json"}) {
        service.enqueue(Reply::json(reply));
        EXPECT_EQ(errorOf(await(signIn().servers("t"))), SourceError::unexpectedResponse()) << reply;
    }
    service.enqueue(Reply::text("no", 401));
    EXPECT_EQ(errorOf(await(signIn().servers("t"))), SourceError::signInFailed());
}

TEST_F(PlexSignInTest, EveryAddressIsProbedAtOnceAndThePreferredOneWins) {
    FakeHttpServer local, remote, relay;
    std::atomic<int> arrived{0};
    std::atomic<bool> answeredEarly{false};
    // Each address answers only once all three were asked; the local one answers last.
    const auto answer = [&](const char* name, std::chrono::milliseconds delay) {
        // name and delay are copied because they are parameters of the outer call, gone once it
        // returns; the two atomics are held by reference so that all three handlers share them.
        return [&, name, delay](const Request&) {
            ++arrived;
            // If the probes came one after another, the first handler would wait for ever; the
            // deadline lets it go on and raise answeredEarly instead.
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (arrived < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
            if (arrived < 3) answeredEarly = true;
            return Reply::json(QByteArray(R"({"MediaContainer":{"friendlyName":"ignored","machineIdentifier":")") + name + "\"}}")
                .after(delay);
        };
    };
    // The preferred address is the slowest by far, so taking the first answer would pick remote
    // and fail the test.
    local.setHandler(answer("local", 400ms));
    remote.setHandler(answer("remote", 0ms));
    relay.setHandler(answer("relay", 100ms));

    const Server server{"id-1", "Attic", "server-token", {local.url(), remote.url(), relay.url()}};
    const auto account = await(signIn().account(server, 3s));
    ASSERT_TRUE(account.ok()) << account.failureText().toStdString();
    EXPECT_FALSE(answeredEarly) << "a probe was answered before all were asked";
    EXPECT_EQ(account.value().baseURL, local.url());
    EXPECT_EQ(account.value().userID, "local");
    EXPECT_EQ(account.value().name, "Attic");
    EXPECT_EQ(account.value().kind, SourceKind::plex);
    EXPECT_EQ(account.value().alternateURLs, (std::vector<QUrl>{remote.url(), relay.url()}));
    for (const FakeHttpServer* probed : {&local, &remote, &relay}) {
        ASSERT_EQ(probed->requestCount(), 1);
        EXPECT_TRUE(probed->requests()[0].query().contains("X-Plex-Token=server-token"));
    }

    // The local address is down: the remote one is chosen, and the local one stays an alternate.
    local.setHandler([](const Request&) { return Reply::text("down", 500); });
    remote.setHandler([](const Request&) { return Reply::json(R"({"MediaContainer":{}})"); });
    // Twenty hex digits look like a machine id, so the name is built from the chosen address
    // instead.
    const Server hex{"id-2", "0123456789abcdef0123", "t", {local.url(), remote.url()}};
    const auto fallback = await(signIn().account(hex, 3s));
    ASSERT_TRUE(fallback.ok()) << fallback.failureText().toStdString();
    EXPECT_EQ(fallback.value().baseURL, remote.url());
    EXPECT_EQ(fallback.value().name, "Plex on 127.0.0.1") << "a machine id is no name";
    EXPECT_EQ(fallback.value().alternateURLs, std::vector<QUrl>{local.url()});
}

TEST_F(PlexSignInTest, AServerThatNoAddressReaches) {
    FakeHttpServer failing, silent;
    failing.setHandler([](const Request&) { return Reply::text("down", 500); });
    silent.setHandler([](const Request&) { return Reply::silence(); });
    // Three ways to fail: an HTTP error, a refused connection and silence until the 300 ms run
    // out. The result is one error with the server's name, not the 500 of the first address.
    const Server server{"id-1", "Attic", "t", {failing.url(), FakeHttpServer::refusingUrl(), silent.url()}};
    const auto account = await(signIn().account(server, 300ms));
    EXPECT_EQ(errorOf(account), SourceError::unreachable("Attic"));
    EXPECT_EQ(account.failureText(), "Couldn't reach Attic. Check the address, and that this device can reach it.");

    // With no address to probe the call still finishes, with the same error.
    EXPECT_EQ(errorOf(await(signIn().account(Server{"id-3", "Den", "t", {}}, 300ms))), SourceError::unreachable("Den"));
}

}  // namespace
