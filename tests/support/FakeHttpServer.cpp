/*
 * Plays the server side of HTTP/1.1 for a test. Bytes arriving on a socket collect in that
 * connection's buffer; pump cuts whole requests off its front, has choose record each one and pick
 * a reply, and then sends that reply at once, after a delay or in pieces. Sockets are touched on
 * the server's own thread, which the constructor starts and the destructor stops. The test's
 * thread shares the queue, routes, handler, captured requests and connection count with it, under
 * one mutex. The Reply builders work on copies, so their calls can be chained.
 */
#include "tests/support/FakeHttpServer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <deque>
#include <tuple>

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace {

// An unlisted status still gets a phrase: 418 goes out as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// HTTP header names ignore letter case, so both the lookup in a request and the Content-Length
// check in encodeHead compare through here.
bool sameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// One connection's unread bytes; `busy` while a request waits for its reply, so replies keep order.
struct Connection {
    // May hold part of a request or several requests in a row; takeRequest removes one whole
    // request at a time.
    QByteArray buffer;
    bool busy = false;
};

// A whole request at the front of `buffer`, consumed from it; nothing while bytes are missing.
std::optional<FakeHttpServer::Request> takeRequest(QByteArray& buffer) {
    // Each early return leaves the buffer untouched, so the next readyRead parses the same request
    // again from its first byte.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return std::nullopt;
    FakeHttpServer::Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // The split at '\n' leaves a '\r' on each line, which trimmed() removes. value() yields an
    // empty array where an index is missing, so a request line without spaces gives an empty
    // target.
    request.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qsizetype at = headerEnd + 4;
    const auto transfer = request.header("Transfer-Encoding");
    // Checked before Content-Length, so chunked framing wins when a request carries both.
    if (transfer && transfer->toLower().contains("chunked")) {
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", at);
            if (lineEnd < 0) return std::nullopt;
            bool ok = false;
            // Chunk sizes are hexadecimal, and what follows ';' is an extension to drop: "6;ext=1"
            // gives 6, "1A" gives 26.
            const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) return std::nullopt;
            at = lineEnd + 2;
            if (size == 0) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", at);  // no trailers: an empty line
                if (trailerEnd < 0) return std::nullopt;
                at = trailerEnd + 2;
                break;
            }
            // The extra 2 is the line break after the chunk's data. For "4\r\nWiki\r\n", with `at`
            // on the W, six bytes must be there, and `at` then moves six on to the next size line.
            if (buffer.size() < at + size + 2) return std::nullopt;
            request.body += buffer.mid(at, size);
            at += size + 2;
        }
    } else if (const auto length = request.header("Content-Length")) {
        const qsizetype size = length->toLongLong();
        if (buffer.size() < at + size) return std::nullopt;
        request.body = buffer.mid(at, size);
        at += size;
    }
    // Copied before the removal, and with the chunk framing that `body` has lost. What stays in
    // the buffer is the start of the next request.
    request.raw = buffer.left(at);
    buffer.remove(0, at);
    return request;
}

// Status line and headers of a reply whose body has `bodySize` bytes, up to the empty line.
QByteArray encodeHead(const FakeHttpServer::Reply& reply, qint64 bodySize) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        // A Content-Length given through withHeader replaces the computed one, so a reply never
        // carries both.
        hasLength = hasLength || sameName(name, "Content-Length");
    }
    // Without a length the client can find the end of the body only by the close, which is
    // announced here and carried out by the sender.
    if (!reply.contentLength)
        out += "Connection: close\r\n";
    else if (!hasLength)
        out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    out += "\r\n";
    return out;
}

QByteArray encode(const FakeHttpServer::Reply& reply) { return encodeHead(reply, reply.body.size()) + reply.body; }

constexpr qint64 kStreamPeriod = 251;  // a prime, so the bytes do not line up with any buffer size
// Largest single write of a body sent in pieces; the pattern in streamedBytes is sized from it.
constexpr qint64 kPieceSize = 256 * 1024;

// `size` bytes of the streamed body from `offset`, for size <= kPieceSize.
QByteArray streamedBytes(qint64 offset, qint64 size) {
    static const QByteArray pattern = [] {
        // Long enough for a full piece from the latest possible start: 262144 / 251 + 2 = 1046
        // periods are 262546 bytes, and a piece starting at 250 ends at 262394.
        QByteArray bytes((kPieceSize / kStreamPeriod + 2) * kStreamPeriod, Qt::Uninitialized);
        for (qint64 i = 0; i < bytes.size(); ++i) bytes[i] = FakeHttpServer::Reply::streamedByte(i);
        return bytes;
    }();
    // The body repeats with the period, so only the offset's remainder matters: the second piece,
    // at offset 262144, starts at pattern index 100.
    return pattern.mid(offset % kStreamPeriod, size);
}

}  // namespace

std::optional<QByteArray> FakeHttpServer::Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

QByteArray FakeHttpServer::Request::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray FakeHttpServer::Request::query() const {
    // A target without '?' and one that ends in '?' both give an empty query.
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QString queryItem(const FakeHttpServer::Request& request, const QString& name) {
    // The query is still percent-encoded here; FullyDecoded turns "AC%2FDC" into "AC/DC". A
    // missing item gives an empty string, just as an item with no value does.
    return QUrlQuery(QString::fromLatin1(request.query())).queryItemValue(name, QUrl::FullyDecoded);
}

QString queryItem(const QUrl& url, const QString& name) { return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded); }

FakeHttpServer::Reply FakeHttpServer::Reply::json(QByteArray body, int status) {
    return text(std::move(body), status, "application/json");
}

FakeHttpServer::Reply FakeHttpServer::Reply::text(QByteArray body, int status, QByteArray contentType) {
    Reply reply;
    reply.status = status;
    reply.headers.append({"Content-Type", std::move(contentType)});
    reply.body = std::move(body);
    return reply;
}

// The head still says Content-Length: 0, so the connection stays usable for the next request.
FakeHttpServer::Reply FakeHttpServer::Reply::empty(int code) {
    Reply reply;
    reply.status = code;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::silence() {
    Reply reply;
    reply.never = true;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::hangingUp() {
    Reply reply;
    reply.hangUp = true;
    return reply;
}

// `body` stays empty; a streamedSize of 0 or more is what sends the reply through sendInPieces.
FakeHttpServer::Reply FakeHttpServer::Reply::streamed(qint64 size, QByteArray contentType) {
    Reply reply = text({}, 200, std::move(contentType));
    reply.streamedSize = size;
    return reply;
}

// Values run from 0 to 250 and then start again: offset 251 gives 0. Tests compare received bytes
// against this same function.
char FakeHttpServer::Reply::streamedByte(qint64 offset) { return static_cast<char>(offset % kStreamPeriod); }

// A count at or above the body's size holds nothing back: sendInPieces then finishes like a whole
// reply, without a stall. The same goes for cutAfter.
FakeHttpServer::Reply FakeHttpServer::Reply::stallingAfter(qint64 bytes) const {
    Reply reply = *this;
    reply.partialBody = bytes;
    reply.closeAfterPartial = false;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::cutAfter(qint64 bytes) const {
    Reply reply = *this;
    reply.partialBody = bytes;
    reply.closeAfterPartial = true;
    return reply;
}

// The wait is a timer on the server's thread, so other connections are answered meanwhile.
FakeHttpServer::Reply FakeHttpServer::Reply::after(std::chrono::milliseconds wait) const {
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::withoutContentLength() const {
    Reply reply = *this;
    reply.contentLength = false;
    return reply;
}

// Appends without replacing: a Content-Type added to a json() reply goes out as a second header.
FakeHttpServer::Reply FakeHttpServer::Reply::withHeader(QByteArray name, QByteArray value) const {
    Reply reply = *this;
    reply.headers.append({std::move(name), std::move(value)});
    return reply;
}

struct FakeHttpServer::Impl {
    // Guards the fields from `queue` to `connections`, which the test's thread and the server's
    // thread both use.
    mutable QMutex mutex;
    std::deque<Reply> queue;
    std::vector<std::tuple<QByteArray, QByteArray, Reply>> routes;
    Handler handler;
    std::vector<Request> requests;
    int connections = 0;

    // Written once on the server's thread while the constructor blocks, so later reads need no
    // lock.
    quint16 port = 0;
    QThread thread;
    QObject* home = nullptr;  // lives on `thread`; owns the listener and every socket

    Reply choose(const Request& request) {
        QMutexLocker lock(&mutex);
        // Recorded before a reply is chosen, so a request that is never answered is still counted.
        requests.push_back(request);
        if (!queue.empty()) {
            // A queued reply serves one request and is gone, while routes stay and can answer
            // again and again.
            Reply reply = std::move(queue.front());
            queue.pop_front();
            return reply;
        }
        // The first match in order of registration wins; adding the same method and path again
        // does not replace the earlier reply.
        for (const auto& [method, path, reply] : routes)
            if (method == request.method && path == request.path()) return reply;
        if (handler) {
            // The handler is copied and the lock released before the call. QMutex is not
            // recursive, so a handler that called requests() or enqueue() under the lock would
            // deadlock. It runs on the server's thread, so what it captures is used from there.
            const Handler answer = handler;
            lock.unlock();
            return answer(request);
        }
        return Reply::text("not found", 404);
    }

    void accept(QTcpServer* server) {
        // One newConnection signal can stand for several waiting clients, hence the loop.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setParent(home);
            {
                QMutexLocker lock(&mutex);
                ++connections;
            }
            // Shared by the readyRead slot and by replies still waiting or being sent, so it lives
            // as long as one of them needs it.
            auto connection = std::make_shared<Connection>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
                connection->buffer += socket->readAll();
                pump(socket, connection);
            });
            // deleteLater waits for the event loop, so a disconnect in the middle of pump does not
            // destroy the socket under the running code.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Writes a streamed or partial body piece by piece as the socket drains.
    void sendInPieces(QTcpSocket* socket, const std::shared_ptr<Connection>& connection, const Reply& reply);

    void pump(QTcpSocket* socket, const std::shared_ptr<Connection>& connection) {
        // Takes requests until one must wait or the buffer holds no whole one. After an immediate
        // reply, send clears `busy` and calls pump again, so requests that arrived together are
        // answered by nested calls, in order.
        while (!connection->busy) {
            auto request = takeRequest(connection->buffer);
            if (!request) return;
            const Reply reply = choose(*request);
            // Set before the reply starts. It stays set after silence, a hang-up or a partial
            // body, so later bytes on that connection are buffered but no further request is
            // taken.
            connection->busy = true;
            if (reply.never) return;
            // Holds its own copy of the reply, because pump has returned by the time a delayed
            // send runs. The QPointer turns null if the socket is deleted first.
            auto send = [this, socket = QPointer<QTcpSocket>(socket), connection, reply] {
                if (!socket) return;
                if (reply.hangUp) {
                    socket->disconnectFromHost();
                    return;
                }
                if (reply.streamedSize >= 0 || reply.partialBody >= 0) {
                    sendInPieces(socket, connection, reply);
                    return;
                }
                socket->write(encode(reply));
                if (!reply.contentLength) {
                    // disconnectFromHost lets bytes already written drain before it closes, so the
                    // body is not cut short.
                    socket->disconnectFromHost();  // the body ends with the connection
                    return;
                }
                // Must come before pump, whose loop would otherwise end at once.
                connection->busy = false;
                pump(socket, connection);
            };
            // With the socket as context, the timer runs on the server's thread and is dropped if
            // the socket is destroyed first.
            if (reply.delay > std::chrono::milliseconds::zero())
                QTimer::singleShot(reply.delay, socket, send);
            else
                send();
        }
    }
};

void FakeHttpServer::Impl::sendInPieces(QTcpSocket* socket, const std::shared_ptr<Connection>& connection,
                                        const Reply& reply) {
    const qint64 size = reply.streamedSize >= 0 ? reply.streamedSize : reply.body.size();
    // `size` is what the head announces and `end` is where sending stops: a ten-byte text with
    // cutAfter(4) announces 10 and sends 4.
    const qint64 end = reply.partialBody >= 0 ? std::min(reply.partialBody, size) : size;
    socket->write(encodeHead(reply, size));
    // Shared because connecting copies the lambda: the direct call and the later signal calls must
    // see one count and one link.
    struct Sending {
        qint64 sent = 0;
        QMetaObject::Connection link;
    };
    auto sending = std::make_shared<Sending>();
    // Keeps about a megabyte queued on the socket and writes more as it drains.
    auto more = [this, socket, connection, reply, size, end, sending] {
        while (sending->sent < end && socket->bytesToWrite() < 4 * kPieceSize) {
            const qint64 piece = std::min(kPieceSize, end - sending->sent);
            socket->write(reply.streamedSize >= 0 ? streamedBytes(sending->sent, piece)
                                                  : reply.body.mid(sending->sent, piece));
            sending->sent += piece;
        }
        if (sending->sent < end) return;
        // Bytes already queued still raise bytesWritten. Left connected, a later signal would run
        // this ending again and clear `busy` in the middle of another reply.
        QObject::disconnect(sending->link);
        if (end < size) {  // a partial body: stall, or cut the connection
            if (reply.closeAfterPartial) socket->disconnectFromHost();
            return;
        }
        if (!reply.contentLength) {
            socket->disconnectFromHost();
            return;
        }
        connection->busy = false;
        pump(socket, connection);
    };
    // Connected before the first call, so that `more` has a link to cut when the whole body fits
    // in that first round.
    sending->link = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->thread.setObjectName(QStringLiteral("FakeHttpServer"));
    impl_->thread.start();
    impl_->home = new QObject;
    // An object can be pushed to another thread only from its current one, and only without a
    // parent, so it is created here and then moved.
    impl_->home->moveToThread(&impl_->thread);
    Impl* impl = impl_.get();
    // The listener must be created on the thread that serves it. The blocking call holds the
    // constructor until the port is known.
    QMetaObject::invokeMethod(
        impl->home,
        [impl] {
            auto* server = new QTcpServer(impl->home);
            QObject::connect(server, &QTcpServer::newConnection, server, [impl, server] { impl->accept(server); });
            if (server->listen(QHostAddress::LocalHost, 0)) impl->port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // Still 0 only if listen failed, since a bound port is never 0.
    if (impl_->port == 0) qFatal("FakeHttpServer: cannot listen on 127.0.0.1");
}

FakeHttpServer::~FakeHttpServer() {
    Impl* impl = impl_.get();
    // The listener and sockets must be destroyed on their own thread, which needs its event loop
    // running, so this comes before quit(). wait() then lets the thread end before its QThread
    // object goes.
    QMetaObject::invokeMethod(impl->home, [impl] { delete impl->home; }, Qt::BlockingQueuedConnection);
    impl->thread.quit();
    impl->thread.wait();
}

quint16 FakeHttpServer::port() const { return impl_->port; }

QString FakeHttpServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port); }

// The path is joined as plain text, so it must start with '/' and be encoded already.
QUrl FakeHttpServer::url(const QString& path) const { return QUrl(base() + path); }

void FakeHttpServer::enqueue(Reply reply) {
    QMutexLocker lock(&impl_->mutex);
    impl_->queue.push_back(std::move(reply));
}

void FakeHttpServer::route(QByteArray method, QByteArray path, Reply reply) {
    QMutexLocker lock(&impl_->mutex);
    impl_->routes.emplace_back(std::move(method), std::move(path), std::move(reply));
}

void FakeHttpServer::setHandler(Handler handler) {
    QMutexLocker lock(&impl_->mutex);
    impl_->handler = std::move(handler);
}

// Returns a copy, so a test can walk through it while new requests are still being recorded.
std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    QMutexLocker lock(&impl_->mutex);
    return impl_->requests;
}

int FakeHttpServer::requestCount() const {
    QMutexLocker lock(&impl_->mutex);
    return static_cast<int>(impl_->requests.size());
}

int FakeHttpServer::connectionCount() const {
    QMutexLocker lock(&impl_->mutex);
    return impl_->connections;
}

// `count` is the total since the server was made, not the number of new requests. The lock is
// taken anew for each check, so the server can record in between.
bool FakeHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) const {
    return waitUntil([this, count] { return requestCount() >= count; }, timeout);
}

QUrl FakeHttpServer::refusingUrl(const QString& path) {
    // A port bound but never listened on refuses every connection, and stays ours: a port merely found
    // free could be taken by a server of a test running beside this one. The sockets last the process.
    static std::mutex mutex;
    static std::vector<int> held;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) qFatal("FakeHttpServer: cannot make a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port field asks the system for a free port; getsockname then writes the chosen
    // one into `address`.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("FakeHttpServer: cannot find a free port");
    {
        std::lock_guard lock(mutex);
        held.push_back(fd);
    }
    // The path goes in last: inserted earlier, a "%20" in it would be taken for a place marker by
    // the next arg().
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(ntohs(address.sin_port)).arg(path));
}

}  // namespace harmolade::test
