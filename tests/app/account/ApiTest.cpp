// The server request routine against a fake server: the requests as they go out, how every kind of
// answer becomes a result, time-outs, cancellation and calls from other threads.

#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

#include "app/account/Api.h"
#include "tests/app/account/AccountTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
using Kind = ApiFailure::Kind;

namespace {

// A record sent as JSON by send().
struct Profile {
    std::string instrument;
    std::string guitarStyle;
};
// The ordered object writes the keys as listed here, instrument first. RequestsGoOutAsBuilt
// compares the body byte for byte and relies on that order.
json::OrderedJson toJson(const Profile& profile) {
    return {{"instrument", profile.instrument}, {"guitarStyle", profile.guitarStyle}};
}

class ApiTest : public ::testing::Test, public ServerScene {
protected:
    // network and config come from the ServerScene base, which is built before this member. Tests
    // change config.apiBase afterwards and expect this same object to notice.
    Api api{network, config};
};

// Awaiting each call before making the next keeps the recorded requests in call order, so the
// indexes below match the calls above.
TEST_F(ApiTest, RequestsGoOutAsBuilt) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::json("{}"); });

    await(api.request("GET", "/v1/me", {}, std::nullopt, QStringLiteral("T0k.3n")));
    await(api.request("POST", "/v1/auth/email/start", {}, ApiBody{{"email", "a@b.c"}}));
    await(api.request("GET", "/v1/suggestions", {{"artist", "AC/DC & Co"}, {"title", "Song"}}));
    await(api.request("DELETE", "/v1/listening", {{"q", "1+1=2 #"}}, std::nullopt, QStringLiteral("T")));
    await(api.send("PUT", "/v1/profile", Profile{"guitar", "lead"}, QStringLiteral("T")));
    await(api.request("POST", "/v1/auth/sign-out", {}, std::nullopt, QStringLiteral("T")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);

    EXPECT_EQ(requests[0].requestLine, "GET /api/v1/me HTTP/1.1");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer T0k.3n");
    // A request without a body names no content type; requests[5] shows that this holds for a POST
    // too.
    EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
    EXPECT_TRUE(requests[0].body.isEmpty());

    EXPECT_EQ(requests[1].requestLine, "POST /api/v1/auth/email/start HTTP/1.1");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].body, R"({"email":"a@b.c"})");

    // The configured "/api" comes before the path. In the query "/" may stay as it is, but "&"
    // must become %26, or "AC/DC & Co" would break into two parameters.
    EXPECT_EQ(requests[2].requestLine, "GET /api/v1/suggestions?artist=AC/DC%20%26%20Co&title=Song HTTP/1.1");
    // A "+" is written escaped: a server would read a bare one as a space.
    EXPECT_EQ(requests[3].target, "/api/v1/listening?q=1%2B1%3D2%20%23");

    EXPECT_EQ(requests[4].requestLine, "PUT /api/v1/profile HTTP/1.1");
    EXPECT_EQ(requests[4].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[4].body, R"({"instrument":"guitar","guitarStyle":"lead"})");

    EXPECT_EQ(requests[5].requestLine, "POST /api/v1/auth/sign-out HTTP/1.1");
    EXPECT_EQ(requests[5].header("Content-Type"), std::nullopt);
}

TEST_F(ApiTest, TheBaseAddressIsReadOnEveryCallAndTrimmed) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::empty(204); });
    const QString base = server.base();
    // White space around the address and a slash at its end are dropped; with the slash kept, the
    // first form would ask for "/api//v1/devices".
    for (const QString& configured : {" \t" + base + "/api/ ", base + "/api", base}) {
        config.apiBase = configured;
        // A 204 has no body and still counts as success.
        EXPECT_TRUE(await(api.request("GET", "/v1/devices")).ok()) << configured.toStdString();
    }
    // The third address has no "/api" and neither has its request line: the prefix comes from the
    // configuration alone.
    EXPECT_EQ(requestLines(), (std::vector<QByteArray>{"GET /api/v1/devices HTTP/1.1", "GET /api/v1/devices HTTP/1.1",
                                                       "GET /v1/devices HTTP/1.1"}));
}

TEST_F(ApiTest, WithoutAUsableBaseAddressNothingIsSent) {
    // A null, an empty and a blank address, and one that cannot be parsed because its IPv6 bracket
    // is never closed.
    for (const QString& configured : {QString(), QStringLiteral(""), QStringLiteral(" \t "), QStringLiteral("http://[::1")}) {
        SCOPED_TRACE(configured.toStdString());
        config.apiBase = configured;
        EXPECT_EQ(api.baseUrl(), std::nullopt);
        // Both ways of calling must refuse in the same manner, with or without a token.
        for (const auto& call : {api.request("GET", "/v1/me", {}, std::nullopt, QStringLiteral("T")),
                                 api.send("PUT", "/v1/profile", Profile{"bass", ""})}) {
            ASSERT_TRUE(call.isFinished());  // at once, without a request
            EXPECT_TRUE(call.result().is(Kind::notConfigured));
            EXPECT_EQ(call.result().failureText(), "Harmolade can't reach its server from this build.");
        }
    }
    // A request sent by mistake would need a moment to arrive, so the count is read after a pause.
    spinEvents(50ms);
    EXPECT_EQ(server.requestCount(), 0);
}

// Runs one table through both request() and send(), because a 401 means different things to them.
TEST_F(ApiTest, EveryAnswerBecomesBytesOrOneFailure) {
    enum class Form { request, send };
    struct Case {
        const char* what;
        Form form;
        QString path;
        Reply reply;
        std::optional<Kind> failure;  // none: success
        QString text;                 // the failure's text, or the bytes of a success
    };
    // The server's own words get a capital letter and a full stop: "that code has expired" becomes
    // "That code has expired." and "ünknown song" becomes "Ünknown song.", so the capital is not
    // limited to ASCII. A 401 is a refused code just for request() on a sign-in path; elsewhere
    // the server's words are ignored and the user is asked to sign in again. A body that breaks
    // off counts as unreachable, not as a short success.
    const Case cases[] = {
        {"a refused code with the server's words", Form::request, "/v1/auth/email/verify",
         Reply::json(R"({"error":"that code has expired"})", 401), Kind::server, "That code has expired."},
        {"a refused code without words", Form::request, "/v1/auth/email/verify", Reply::empty(401), Kind::server,
         "That code isn't right."},
        {"a refused code whose words are a number", Form::request, "/v1/auth/email/verify",
         Reply::json(R"({"error":5})", 401), Kind::server, "That code isn't right."},
        {"a 401 outside sign-in", Form::request, "/v1/me", Reply::json(R"({"error":"that code has expired"})", 401),
         Kind::unauthorized, "Please sign in again."},
        {"a 401 to send, even under /auth/", Form::send, "/v1/auth/email/verify",
         Reply::json(R"({"error":"nope"})", 401), Kind::unauthorized, "Please sign in again."},
        {"a failing server's page", Form::request, "/v1/me",
         Reply::text("<html><body>Internal Server Error</body></html>", 500, "text/html"), Kind::server,
         "Something went wrong."},
        {"the server's words on another status", Form::send, "/v1/charts",
         Reply::json(R"({"error":"ünknown song","code":3})", 404), Kind::server, "Ünknown song."},
        {"words in a list are no words", Form::request, "/v1/me", Reply::json(R"(["error"])", 409), Kind::server,
         "Something went wrong."},
        {"no content", Form::request, "/v1/account", Reply::empty(204), std::nullopt, ""},
        {"a body", Form::send, "/v1/edits/community", Reply::json(R"([{"kind":"word_changed"}])"), std::nullopt,
         R"([{"kind":"word_changed"}])"},
        {"a hang-up", Form::request, "/v1/me", Reply::hangingUp(), Kind::unreachable,
         "Couldn't reach Harmolade. Check your connection and try again."},
        {"a body cut short", Form::request, "/v1/me", Reply::json(R"({"account":{"id":"x"}})").cutAfter(5),
         Kind::unreachable, "Couldn't reach Harmolade. Check your connection and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every request of the case gets its answer: Qt's client may ask again after a hang-up.
        server.setHandler([reply = c.reply](const FakeHttpServer::Request&) { return reply; });
        // The method is POST in each case, whatever the path, so the outcome depends on the form,
        // the path and the reply.
        const auto result = await(c.form == Form::request ? api.request("POST", c.path)
                                                           : api.send("POST", c.path, Profile{"drums", ""}));
        if (c.failure) {
            // Ends the test on an unexpected success, before the failure is looked at.
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(result.is(*c.failure));
            EXPECT_EQ(result.failureText(), c.text);
        } else {
            ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
            // A success hands over the body's bytes as received, without parsing them; a 204 gives
            // an empty array.
            EXPECT_EQ(result.value(), c.text.toUtf8());
        }
    }
    EXPECT_EQ(ApiFailure::server("that code has expired").message, "that code has expired");  // kept as received
}

TEST_F(ApiTest, ARedirectionIsFollowedButTheTokenStaysWithItsServer) {
    // A second server on its own port, so for the token it is a different place although both run
    // on this machine.
    FakeHttpServer elsewhere;
    elsewhere.setHandler([](const FakeHttpServer::Request&) { return Reply::json(R"({"there":true})"); });
    server.route("GET", "/api/v1/moved", Reply::empty(302).withHeader("Location", server.base().toUtf8() + "/api/v1/here"));
    server.route("GET", "/api/v1/here", Reply::json(R"({"here":true})"));
    server.route("GET", "/api/v1/away", Reply::empty(302).withHeader("Location", elsewhere.base().toUtf8() + "/take"));

    const auto here = await(api.request("GET", "/v1/moved", {}, std::nullopt, QStringLiteral("T")));
    ASSERT_TRUE(here.ok()) << here.failureText().toStdString();
    EXPECT_EQ(here.value(), R"({"here":true})");
    // The last request recorded is the one to "/here", after the redirection; within the same
    // server the token goes along.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer T");

    const auto away = await(api.request("GET", "/v1/away", {}, std::nullopt, QStringLiteral("T")));
    // A redirection to another server makes the call fail. It is not followed without the token
    // either, as the count of 0 below shows.
    EXPECT_FALSE(away.ok());
    spinEvents(50ms);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(ApiTest, EachFormWaitsItsOwnTimeForASilentServer) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::silence(); });
    EXPECT_EQ(ApiTimeouts{}.request, 15s);
    EXPECT_EQ(ApiTimeouts{}.send, 30s);

    // The limit under test is 150 ms and the other an hour. Were the two mixed up, the call would
    // outlast the 10 s that await() allows and the test would fail.
    const Api shortRequests(network, config, ApiTimeouts{150ms, 1h});
    const auto request = await(shortRequests.request("GET", "/v1/me"));
    EXPECT_TRUE(request.is(Kind::unreachable));
    EXPECT_EQ(request.failureText(), "Couldn't reach Harmolade. Check your connection and try again.");

    // The same check with the limits swapped, for send().
    const Api shortSends(network, config, ApiTimeouts{1h, 150ms});
    EXPECT_TRUE(await(shortSends.send("PUT", "/v1/profile", Profile{"keys", ""})).is(Kind::unreachable));
}

TEST_F(ApiTest, ACancelledCallStopsItsRequestAndIsUnreachable) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::silence(); });

    auto cancelled = api.request("GET", "/v1/me");
    // Waiting for the request to arrive makes sure the cancellation meets a call under way, not
    // one still to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    cancelled.cancel();
    EXPECT_TRUE(waitUntil([&] { return cancelled.isFinished(); }));
    // A call cancelled through its future just ends as cancelled. No result is read here, unlike
    // the call stopped by token below, which finishes with an ordinary failure.
    EXPECT_TRUE(cancelled.isCanceled());

    std::stop_source stop;
    auto stopped = api.request("GET", "/v1/me", {}, std::nullopt, std::nullopt, stop.get_token());
    ASSERT_TRUE(server.waitForRequests(2));
    stop.request_stop();
    // Two seconds is far below the default limit of 15 s, so the failure has to come from the stop
    // and not from a time-out.
    EXPECT_TRUE(await(stopped, 2s).is(Kind::unreachable));
}

TEST_F(ApiTest, CallsMayStartOnAnyThread) {
    // Echoes the query, so each caller can tell whether it got its own answer.
    server.setHandler([](const FakeHttpServer::Request& request) { return Reply::json(request.query()); });
    QList<QFuture<ApiResult<QByteArray>>> calls;
    for (int i = 0; i < 6; ++i) {
        // result() holds up the test's thread until the worker has returned the inner future.
        // request() must therefore return without needing this thread's event loop, or both would
        // wait for each other; the answers are collected afterwards.
        calls << QtConcurrent::run([this, i] {
                     return api.request("GET", "/v1/suggestions", {{"n", QString::number(i)}});
                 }).result();
    }
    for (int i = 0; i < 6; ++i) {
        const auto result = await(calls[i]);
        ASSERT_TRUE(result.ok());
        // Call 3, for example, must get back "n=3"; answers handed to the wrong future would show
        // up here.
        EXPECT_EQ(result.value(), "n=" + QByteArray::number(i));
    }
}

TEST(ApiServerMessage, OnlyTextUnderErrorInAnObject) {
    // An empty text is still a text and is returned as such, whereas null, a missing key, a bare
    // string and a body that is not JSON give no message at all.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"error":"nope","detail":1})", QStringLiteral("nope")},
        {R"({"error":""})", QStringLiteral("")},
        {R"({"error":null})", std::nullopt},
        {R"({"message":"nope"})", std::nullopt},
        {R"("nope")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(Api::serverMessage(body), message) << body;
}

}  // namespace
