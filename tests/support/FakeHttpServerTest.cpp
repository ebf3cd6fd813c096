// The fake HTTP server against Qt's own HTTP client and raw sockets.

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// `status` stays 0 when the exchange ended before a status line came.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Each test gets a fresh fixture, so queue, routes and counts start empty.
class FakeHttpServerTest : public ::testing::Test {
protected:
    Answer fetch(QNetworkRequest request, const QByteArray& method = "GET", const QByteArray& body = {}) {
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
        // The manager works through this thread's event loop, so the wait has to keep events
        // running. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s));
        return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }
    Answer get(const QString& path) { return fetch(QNetworkRequest(server.url(path))); }

    // Declared before the manager and so destroyed after it: the client's connections go first.
    FakeHttpServer server;
    QNetworkAccessManager manager;
};

// Checks that percent-encoding reaches the capture unchanged: decoding %2F or %26 on the way would
// alter the path or split the first query item.
TEST_F(FakeHttpServerTest, CapturesTheRequestAsSent) {
    server.enqueue(Reply::json(R"({"ok":true})", 201));
    QNetworkRequest request(QUrl(server.base() + "/v1/me?artist=AC%2FDC%20%26%20Co&title=Song"));
    request.setRawHeader("Authorization", "Bearer T");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Answer answer = fetch(request, "POST", R"({"email":"a@b.c"})");
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, R"({"ok":true})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.requestLine, "POST /v1/me?artist=AC%2FDC%20%26%20Co&title=Song HTTP/1.1");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path(), "/v1/me");
    EXPECT_EQ(seen.query(), "artist=AC%2FDC%20%26%20Co&title=Song");
    EXPECT_EQ(seen.header("authorization"), "Bearer T");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Missing"), std::nullopt);
    EXPECT_EQ(seen.body, R"({"email":"a@b.c"})");
    EXPECT_TRUE(seen.raw.startsWith(seen.requestLine + "\r\n"));
    // With a Content-Length body, the raw bytes end in the blank line and then the body exactly.
    EXPECT_TRUE(seen.raw.endsWith("\r\n\r\n" + seen.body));
}

// The same path is answered from each source in turn, by using up the queue and then missing the
// route.
TEST_F(FakeHttpServerTest, QueueThenRoutesThenHandlerThenNotFound) {
    server.route("GET", "/fixed", Reply::text("routed"));
    server.enqueue(Reply::text("queued"));
    EXPECT_EQ(get("/fixed").body, "queued");
    // The queue is empty now, and the route matches because path() drops "?x=1".
    EXPECT_EQ(get("/fixed?x=1").body, "routed");
    EXPECT_EQ(get("/other").status, 404);
    server.setHandler([](const FakeHttpServer::Request& r) { return Reply::text("handled " + r.path()); });
    EXPECT_EQ(get("/other").body, "handled /other");
    // The route is for GET only, so DELETE falls through to the handler.
    EXPECT_EQ(fetch(QNetworkRequest(server.url("/fixed")), "DELETE").body, "handled /fixed");
    // One queued, one routed, one 404 and two handled; the unanswered path is counted too.
    EXPECT_EQ(server.requestCount(), 5);
}

TEST_F(FakeHttpServerTest, StatusAndBodiesWithAndWithoutLength) {
    // Routes, not queued replies: if the client repeats GET /b, it gets the same answer and not a
    // 404.
    server.route("GET", "/a", Reply::text("<html>oops</html>", 500, "text/html"));
    server.route("GET", "/b", Reply::text("no length, read to the end").withoutContentLength());
    server.route("GET", "/c", Reply::empty(204));
    server.route("GET", "/d", Reply::text("late").after(50ms));
    const Answer failed = get("/a");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "<html>oops</html>");
    EXPECT_EQ(get("/b").body, "no length, read to the end");
    EXPECT_EQ(get("/c").status, 204);
    EXPECT_EQ(get("/d").body, "late");
}

TEST_F(FakeHttpServerTest, SilenceHangUpAndRefusal) {
    server.enqueue(Reply::silence());
    QNetworkRequest silent(server.url("/never"));
    // The client gives up after 200 ms, well inside fetch's 10 s, and reports its own timeout as a
    // cancelled operation.
    silent.setTransferTimeout(200);
    EXPECT_EQ(fetch(silent).error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.requestCount(), 1);

    // Qt sends a request again once when the connection closes before any answer.
    server.route("GET", "/gone", Reply::hangingUp());
    // A queued hang-up would cover only the first attempt, and the repeat would then get a 404;
    // the route hangs up on both.
    EXPECT_EQ(get("/gone").error, QNetworkReply::RemoteHostClosedError);

    EXPECT_EQ(fetch(QNetworkRequest(FakeHttpServer::refusingUrl("/x"))).error, QNetworkReply::ConnectionRefusedError);
}

// A raw socket controls the exact bytes: two requests go out in one write, so the second waits in
// the buffer while the first is answered.
TEST_F(FakeHttpServerTest, ChunkedBodiesAndSeveralRequestsOnOneConnection) {
    server.setHandler([](const FakeHttpServer::Request& r) { return Reply::text("got " + r.body); });
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Chunks of 4 and 6 bytes, "Wiki" and "pedia ", join to the ten bytes "Wikipedia "; the second
    // size line carries an extension that must be ignored.
    socket.write("POST /one HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "4\r\nWiki\r\n6;ext=1\r\npedia \r\n0\r\n\r\n"
                 "GET /two HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray received;
    // Replies keep their order, so once the second status line is in, the first body is complete.
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll();
        return received.count("HTTP/1.1 200 OK") == 2;
    }));
    EXPECT_TRUE(received.contains("got Wikipedia "));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "Wikipedia ");
    EXPECT_EQ(requests[1].requestLine, "GET /two HTTP/1.1");
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(FakeHttpServerTest, StreamedAndPartialBodies) {
    // More than the megabyte kept queued, so sending has to go on through bytesWritten: twelve
    // pieces of 256 KiB and then 17 bytes.
    constexpr qint64 size = 3 * 1024 * 1024 + 17;  // several pieces and a short last one
    server.route("GET", "/big", Reply::streamed(size));
    const Answer big = get("/big");
    ASSERT_EQ(big.body.size(), size);
    bool same = true;
    // Compares by offset, so a piece that started at the wrong place in the pattern would show up;
    // the loop stops at the first difference.
    for (qint64 i = 0; i < size && same; ++i) same = big.body[i] == Reply::streamedByte(i);
    EXPECT_TRUE(same);
    EXPECT_EQ(get("/big").body.size(), size) << "the connection serves the next request";

    // A cut body announces its whole length, so the client sees the transfer break off.
    server.route("GET", "/cut", Reply::text("0123456789").cutAfter(4));
    EXPECT_EQ(get("/cut").error, QNetworkReply::RemoteHostClosedError);

    // The head announces 1000 bytes and 100 follow, so the client keeps waiting until its own 300
    // ms timeout ends the transfer.
    server.route("GET", "/stall", Reply::streamed(1000).stallingAfter(100));
    QNetworkRequest stalling(server.url("/stall"));
    stalling.setTransferTimeout(300);
    std::unique_ptr<QNetworkReply> reply(manager.get(stalling));
    QByteArray received;
    // Reads on each check while the transfer is open, where fetch reads once after the end.
    ASSERT_TRUE(waitUntil([&] {
        received += reply->readAll();
        return reply->isFinished();
    }));
    EXPECT_EQ(received.size(), 100);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

}  // namespace
