// The shared request of the media-server clients against a fake server on 127.0.0.1.

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <QLoggingCategory>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// Each test scripts answers on its own fake server with route or enqueue, sends a request through
// the inherited sources.data, waits with await, and then compares both the result and what the
// server recorded. The tests cover the mapping of statuses and transport failures to SourceError,
// cancellation by a stop token, credentials on redirects, and what reaches the log.
class SourceRequestTest : public SourcesTest {
protected:
    SourceRequest get(const QString& path) {
        SourceRequest request;
        request.request = QNetworkRequest(server.url(path));
        return request;
    }
    // The 3 s default stays below await's own 10 s limit, so a request that runs out of time comes
    // back as a result to compare and not as a wait that failed.
    SourceResult<QByteArray> fetch(const QString& path, std::chrono::milliseconds timeout = 3s) {
        return await(sources.data(get(path), timeout));
    }

    FakeHttpServer server;
};

TEST_F(SourceRequestTest, StatusMapping) {
    server.route("GET", "/ok", Reply::json(R"({"a":1})"));
    server.route("GET", "/empty", Reply::empty(204));
    server.route("GET", "/401", Reply::text("no", 401));
    server.route("GET", "/403", Reply::text("no", 403));
    server.route("GET", "/404", Reply::text("gone", 404));
    server.route("GET", "/500", Reply::text("<html>broken</html>", 500));
    server.route("GET", "/302", Reply::empty(302));  // a redirect without a target is an answer like any other

    const auto ok = fetch("/ok");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), R"({"a":1})");
    // A 204 without a body is a success with an empty value, so callers can't take an empty value
    // for a failure.
    const auto empty = fetch("/empty");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());

    // 401 and 403 both fold into signInFailed and lose their number. Other statuses outside the
    // successes keep it, so 404 becomes server(404), and a 302 without a Location becomes
    // server(302).
    struct Case {
        const char* path;
        SourceError error;
    } cases[] = {
        {"/401", SourceError::signInFailed()},
        {"/403", SourceError::signInFailed()},
        {"/404", SourceError::server(404)},
        {"/500", SourceError::server(500)},
        {"/302", SourceError::server(302)},
    };
    for (const Case& c : cases) {
        const auto result = fetch(c.path);
        EXPECT_EQ(errorOf(result), c.error) << c.path;
    }
    EXPECT_EQ(fetch("/403").failureText(), "The server didn't accept that username and password.");
    EXPECT_EQ(fetch("/500").failureText(), "The server returned an error (HTTP 500).");
}

// The method comes from SourceRequest::method, the headers from the QNetworkRequest inside it and
// the body from SourceRequest::body. The server's record shows that the three arrive together and
// unchanged.
TEST_F(SourceRequestTest, MethodHeadersAndBodyAsBuilt) {
    server.route("POST", "/Users/AuthenticateByName", Reply::json("{}"));
    SourceRequest request = get("/Users/AuthenticateByName");
    request.method = "POST";
    request.request.setRawHeader("Content-Type", "application/json");
    request.request.setRawHeader("X-Custom", "1");
    request.body = R"({"Username":"a"})";
    ASSERT_TRUE(await(sources.data(request, 3s)).ok());
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("X-Custom"), "1");
    EXPECT_EQ(seen.body, R"({"Username":"a"})");
}

TEST_F(SourceRequestTest, TransportFailuresNameTheHost) {
    // A request built with 60 s gets the short time-out it is passed.
    server.enqueue(Reply::silence());
    SourceRequest silent = get("/silent");
    silent.request.setTransferTimeout(60'000);
    // The 10 s limit below sits between the two time-outs: far above 300 ms, to leave room for a
    // slow machine, and far below 60 s, so that passing proves the short one was used.
    const auto started = std::chrono::steady_clock::now();
    const auto timedOut = await(sources.data(silent, 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(errorOf(timedOut), SourceError::unreachable("127.0.0.1"));
    EXPECT_EQ(timedOut.failureText(), "Couldn't reach 127.0.0.1. Check the address, and that this device can reach it.");

    // A refused connection gives the same error as a time-out, and the error names the host
    // without its port.
    SourceRequest refused;
    refused.request = QNetworkRequest(FakeHttpServer::refusingUrl("/x"));
    EXPECT_EQ(errorOf(await(sources.data(refused, 3s))), SourceError::unreachable("127.0.0.1"));

    // A success whose body breaks off never arrived.
    server.route("GET", "/cut", Reply::text("0123456789").cutAfter(3));
    EXPECT_EQ(errorOf(fetch("/cut")), SourceError::unreachable("127.0.0.1"));

    // Only HTTP answers are read: no local files.
    SourceRequest local;
    local.request = QNetworkRequest(QUrl::fromLocalFile("/etc/hostname"));
    // A file URL yields no HTTP status, which shows up as server(0). The expectation is the same
    // whether or not the file exists on the machine.
    EXPECT_EQ(errorOf(await(sources.data(local, 3s))), SourceError::server(0));
}

// Stops a request in three ways: in flight from the test's thread, in flight from another thread,
// and before it is sent. A cancelled result carries neither a SourceError nor a text, so callers
// have to ask isCancelled to tell it from a success.
TEST_F(SourceRequestTest, CancellationIsNeverAnError) {
    server.enqueue(Reply::silence());
    std::stop_source stop;
    auto future = sources.data(get("/slow"), 5s, stop.get_token());
    // Waiting until the server has seen the request makes sure that the stop meets one in flight,
    // not one still waiting to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    // The 2 s wait is shorter than the request's 5 s time-out, so a time-out can't pass for a
    // cancellation.
    const auto result = await(future, 2s);
    EXPECT_TRUE(result.isCancelled());
    EXPECT_EQ(result.sourceError(), nullptr);
    EXPECT_TRUE(result.failureText().isEmpty());

    // Stopped from another thread.
    server.enqueue(Reply::silence());
    std::stop_source elsewhere;
    auto other = sources.data(get("/slow"), 5s, elsewhere.get_token());
    ASSERT_TRUE(server.waitForRequests(2));
    // Stop callbacks run on the thread that calls request_stop, while this thread is blocked in
    // join and handles no events. A callback that waited for the test's thread would hang here.
    std::thread([&elsewhere] { elsewhere.request_stop(); }).join();
    EXPECT_TRUE(await(other, 2s).isCancelled());

    // Already stopped: nothing is sent.
    const int before = server.requestCount();
    // The first stop source is used again: once requested, a stop stays in force, so its token is
    // already stopped when the request is made.
    EXPECT_TRUE(await(sources.data(get("/x"), 5s, stop.get_token())).isCancelled());
    // Gives a request sent by mistake the chance to reach the server before the counts are
    // compared.
    spinEvents();
    EXPECT_EQ(server.requestCount(), before);
}

// For each foreign target a redirect is first followed without credentials and then tried with one
// credential header at a time. At the end a redirect within the same scheme, host and port has to
// keep its header.
TEST_F(SourceRequestTest, CredentialsFollowRedirectsOnlyWithinTheOrigin) {
    FakeHttpServer elsewhere;
    elsewhere.setHandler([](const FakeHttpServer::Request&) { return Reply::json("{}"); });
    server.route("GET", "/here", Reply::empty(302).withHeader("Location", server.url("/target").toEncoded()));
    server.route("GET", "/target", Reply::json(R"({"moved":true})"));
    server.route("GET", "/steal", Reply::json("{}"));

    // Each target, and how a test sees that a request went there: a request for "/steal" where plain
    // HTTP is spoken, a connection where the redirect asks for TLS (hung up at once, so it fails fast).
    struct Target {
        const char* name;
        QUrl url;
        std::function<int()> reached;
    };
    QUrl otherHost = server.url("/steal");
    otherHost.setHost(QStringLiteral("localhost"));  // the same server under another name
    // A bare TCP listener is enough here: the client has to connect before it can start TLS, so a
    // counted connection proves that the redirect was followed, even though no handshake
    // completes.
    QTcpServer tlsTarget;
    ASSERT_TRUE(tlsTarget.listen(QHostAddress::LocalHost));
    int tlsConnections = 0;
    QObject::connect(&tlsTarget, &QTcpServer::newConnection, &tlsTarget, [&] {
        while (QTcpSocket* socket = tlsTarget.nextPendingConnection()) {
            ++tlsConnections;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QUrl otherScheme(QStringLiteral("https://127.0.0.1:%1/steal").arg(tlsTarget.serverPort()));
    // Counts only "/steal", because for the target with another host name the "/away" requests
    // land on the same server and would be counted too.
    const auto stealsAt = [](const FakeHttpServer& at) {
        const auto requests = at.requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [](const FakeHttpServer::Request& r) { return r.path() == "/steal"; }));
    };
    const std::vector<Target> targets = {
        {"another host", otherHost, [&] { return stealsAt(server); }},
        {"another port", elsewhere.url("/steal"), [&] { return stealsAt(elsewhere); }},
        {"another scheme", otherScheme, [&] { return tlsConnections; }},
    };
    // Each header is sent alone, so a failure names the one that got through, and one header can't
    // hide behind another that already blocks the redirect.
    const std::vector<std::pair<QByteArray, QByteArray>> secrets = {
        {"Authorization", "MediaBrowser Token=\"secret\""}, {"X-Emby-Authorization", "MediaBrowser Token=\"secret\""},
        {"X-Emby-Token", "secret-token"}, {"X-Plex-Token", "secret-token"}, {"Cookie", "session=secret"}};
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        server.enqueue(Reply::empty(302).withHeader("Location", target.url.toEncoded()));
        // Without credentials the redirect is followed: the target is reachable and seen.
        const int before = target.reached();
        // The result is dropped because the TLS target hangs up and fails the request. Only the
        // arrival matters here.
        static_cast<void>(await(sources.data(get("/away"), 3s)));
        // This is the control for the loop below: if the target could not be reached at all, the
        // checks that nothing arrived would pass without proving anything.
        ASSERT_GT(target.reached(), before) << "the redirect without credentials did not arrive";
        for (const auto& [name, value] : secrets) {
            SCOPED_TRACE(name.toStdString());
            server.enqueue(Reply::empty(302).withHeader("Location", target.url.toEncoded()));
            SourceRequest away = get("/away");
            away.request.setRawHeader(name, value);
            const int reachedBefore = target.reached();
            // The request fails as a whole. It is not followed with the header taken off, which
            // would show up as an arrival at the target.
            EXPECT_FALSE(await(sources.data(away, 3s)).ok());
            EXPECT_EQ(target.reached(), reachedBefore) << "the secret must not follow the redirect";
        }
    }

    SourceRequest here = get("/here");
    here.request.setRawHeader("Authorization", "MediaBrowser Token=\"t\"");
    const auto followed = await(sources.data(here, 3s));
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.value(), R"({"moved":true})");
    // The last recorded request is the one to "/target", so this shows that the header went along
    // with the redirect and not only with the first request.
    EXPECT_EQ(server.requests().back().header("Authorization"), "MediaBrowser Token=\"t\"");

}

// Qt may call a message handler from any thread that logs, so both the handler and the test take
// this lock before they touch gLog.
QMutex gLogMutex;
QString gLog;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&gLogMutex);
    gLog += message + u'\n';
}

TEST_F(SourceRequestTest, FailuresAreLoggedWithoutSecrets) {
    // Without this rule the info messages could be filtered out, and the search for secrets would
    // then run over an empty log. The check for "/Items" guards against the same thing.
    QLoggingCategory::setFilterRules(QStringLiteral("org.harmolade.Harmolade.sources.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    server.route("GET", "/Items", Reply::text("gone", 404));
    SourceRequest request;
    // One secret goes into the query and one into a header. Both contain the word "secret", so a
    // single search of the log covers the two.
    request.request = QNetworkRequest(QUrl(server.base() + "/Items?api_key=query-secret&u=p"));
    request.request.setRawHeader("X-Emby-Token", "header-secret");
    const auto result = await(sources.data(request, 3s));
    // The old handler and the rules are put back before anything is checked. An ASSERT placed
    // between the two installs could return early and leave keepLog in place for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});

    EXPECT_EQ(errorOf(result), SourceError::server(404));
    QMutexLocker lock(&gLogMutex);
    EXPECT_TRUE(gLog.contains("/Items")) << gLog.toStdString();
    EXPECT_FALSE(gLog.contains("secret")) << gLog.toStdString();
    EXPECT_FALSE(result.failureText().contains("secret"));
}

}  // namespace
