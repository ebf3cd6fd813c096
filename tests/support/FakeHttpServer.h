#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests that need one: scripted replies, every request captured as
// it arrived (request line, headers in order, body, raw bytes), delays, hang-ups, replies that never
// come, and bodies with or without Content-Length. It runs on a thread of its own, so it answers even
// while the test's thread waits on a future; every member may be called from the test's thread.
//
// Which reply a request gets: the next queued reply, else the reply routed to its method and path,
// else the handler's, else 404.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace harmolade::test {

class FakeHttpServer {
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request {
        QByteArray requestLine;  // "GET /search?term=a%20b HTTP/1.1"
        QByteArray method;
        QByteArray target;  // path and query as sent
        QList<Header> headers;  // as sent, in order
        QByteArray body;        // after de-chunking
        QByteArray raw;         // every byte of the request as received

        // The first header of that name (any letter case).
        std::optional<QByteArray> header(QByteArrayView name) const;
        QByteArray path() const;   // target up to "?"
        QByteArray query() const;  // target after "?", still encoded
    };

    struct Reply {
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        // false: no Content-Length; the body ends when the connection closes. Qt's HTTP client often sends
        // the request once more after such an answer (and drops the second answer), so a test that
        // counts requests answers them with a Content-Length or routes them.
        bool contentLength = true;
        std::chrono::milliseconds delay{0};
        bool never = false;   // read the request and never answer; the connection stays open
        bool hangUp = false;  // close the connection without answering
        // When >= 0, the body is `streamedSize` bytes made while they are sent (byte i is streamedByte(i))
        // instead of `body`, so a test can serve hundreds of megabytes without holding them.
        qint64 streamedSize = -1;
        // When >= 0, only this many bytes of the body are sent (the head still announces all of them);
        // then the connection stays open and silent, or closes when `closeAfterPartial`.
        qint64 partialBody = -1;
        bool closeAfterPartial = false;

        static Reply json(QByteArray body, int status = 200);
        static Reply text(QByteArray body, int status = 200, QByteArray contentType = "text/plain; charset=utf-8");
        static Reply empty(int status);  // no body
        static Reply silence();         // never answers
        static Reply hangingUp();
        static Reply streamed(qint64 size, QByteArray contentType = "application/octet-stream");
        static char streamedByte(qint64 offset);
        Reply after(std::chrono::milliseconds wait) const;
        // The first `bytes` of the body, then silence (the transfer stalls) or a closed connection.
        Reply stallingAfter(qint64 bytes) const;
        Reply cutAfter(qint64 bytes) const;
        Reply withoutContentLength() const;
        Reply withHeader(QByteArray name, QByteArray value) const;
    };

    using Handler = std::function<Reply(const Request&)>;

    // Listens at once on a free port of 127.0.0.1.
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString base() const;
    // base() followed by the path ("/v1/me").
    QUrl url(const QString& path = {}) const;

    // Answers the next request (after those already queued).
    void enqueue(Reply reply);
    // Answers every request with this method and path (query ignored) once the queue is empty.
    void route(QByteArray method, QByteArray path, Reply reply);
    // Answers what neither queue nor routes answer.
    void setHandler(Handler handler);

    std::vector<Request> requests() const;
    int requestCount() const;
    // Keeps the calling thread's events flowing until `count` requests arrived or the time ran out.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Connections accepted so far (a client that connects and never sends still counts).
    int connectionCount() const;

    // An address on 127.0.0.1 where nothing listens: connecting is refused.
    static QUrl refusingUrl(const QString& path = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One query item of a request as received, or of an address a client made, decoded.
QString queryItem(const FakeHttpServer::Request& request, const QString& name);
QString queryItem(const QUrl& url, const QString& name);

}  // namespace harmolade::test
