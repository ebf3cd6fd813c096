#include "app/application/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/JsonCoding.h"

namespace harmolade {

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

// The lock is not let go here: the instance is ending until the process has ended, and the system
// lets it go then, after the last exit handler.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath(const QString& socketPath) { return socketPath + QStringLiteral(".lock"); }

bool SingleInstance::takeLock() {
    if (lock_ >= 0) return true;
    const int file = ::open(QFile::encodeName(lockPath(path_)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file nothing can be waited for: this start runs.
    if (file < 0) return true;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    lock_ = file;
    return true;
}

QString SingleInstance::defaultSocketPath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("org.harmolade.Harmolade.socket"));
}

QByteArray SingleInstance::encode(const QList<QUrl>& urls) {
    json::OrderedJson list = json::OrderedJson::array();
    for (const QUrl& url : urls) list.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    return QByteArray::fromStdString(list.dump()) + '\n';
}

std::optional<QList<QUrl>> SingleInstance::decode(const QByteArray& message) {
    json::Json list;
    try {
        list = json::parse(message.trimmed().toStdString());
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
    if (!list.is_array()) return std::nullopt;
    QList<QUrl> urls;
    for (const auto& item : list) {
        if (!item.is_string()) return std::nullopt;
        const QUrl url(QString::fromStdString(item.get<std::string>()), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
        if (url.isLocalFile() && !QDir::isAbsolutePath(url.toLocalFile())) return std::nullopt;
        urls << url;
    }
    return urls;
}

SingleInstance::HandOver SingleInstance::handOver(const QList<QUrl>& urls, std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    const int wait = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(wait)) return HandOver::noInstance;
    socket.write(encode(urls));
    // An instance that closed its socket while this connection waited to be taken drops it unanswered.
    if (!socket.waitForBytesWritten(wait)) return HandOver::unanswered;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(wait)) answer += socket.readAll();
    if (answer.startsWith("ok\n")) return HandOver::taken;
    if (answer.startsWith("refused\n")) return HandOver::refused;
    return HandOver::unanswered;
}

SingleInstance::Start SingleInstance::start(const QList<QUrl>& urls, std::chrono::milliseconds endingWait,
                                            std::chrono::milliseconds answerWait) {
    constexpr auto kRetry = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + endingWait;
    for (;;) {
        switch (handOver(urls, answerWait)) {
        case HandOver::taken:
            return Start::handedOver;
        case HandOver::refused:
            return Start::refused;
        case HandOver::noInstance:
        case HandOver::unanswered:
            break;
        }
        // Nobody answers: with the lock free there is no instance; with it held, one is ending (or
        // starting, and answers soon).
        if (takeLock() || std::chrono::steady_clock::now() >= deadline) return Start::running;
        std::this_thread::sleep_for(kRetry);
    }
}

bool SingleInstance::listen(std::function<void(const QList<QUrl>&)> received) {
    if (server_) return true;
    (void)takeLock();  // held already after start(); otherwise taken where free
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        // A socket file left by an instance that ended without closing it; nothing answers on it,
        // or handOver() would have reached it.
        QLocalServer::removeServer(path_);
        if (!server->listen(path_)) {
            delete server;
            return false;
        }
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this, received] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, received] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxMessage) {
                    socket->abort();
                    return;
                }
                const qsizetype end = buffer->indexOf('\n');
                if (end < 0) return;
                const auto urls = decode(buffer->left(end));
                socket->write(urls ? "ok\n" : "refused\n");
                // Answered before the files are taken in, which may take a while: the other start
                // waits only so long, and then runs as a second application.
                socket->flush();
                socket->disconnectFromServer();
                if (urls) received(*urls);
            });
        }
    });
    return true;
}

void SingleInstance::stopListening() {
    if (!server_) return;
    // Closing removes the socket file; connections not yet taken are dropped, and their starts wait
    // for this process to end.
    server_->close();
    delete server_;
    server_ = nullptr;
}

}  // namespace harmolade
