#include "app/application/SingleInstance.h"

#include <memory>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/JsonCoding.h"

namespace harmolade {

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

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
    if (!socket.waitForBytesWritten(wait)) return HandOver::refused;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(wait)) answer += socket.readAll();
    return answer.startsWith("ok\n") ? HandOver::taken : HandOver::refused;
}

bool SingleInstance::listen(std::function<void(const QList<QUrl>&)> received) {
    if (server_) return true;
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

}  // namespace harmolade
