#pragma once
// One running Harmolade per user: a second start hands the files it was given to the running
// instance over a local socket in the user's runtime folder, and ends. Only the same user can reach
// the socket. A message is a JSON list of addresses on one line; the running instance answers "ok", or
// "refused" to a message it cannot read.

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;

namespace harmolade {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Messages longer than this are dropped unread.
    static constexpr qsizetype kMaxMessage = 1 << 20;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/org.harmolade.Harmolade.socket
    static QString defaultSocketPath();

    enum class HandOver {
        taken,       // the running instance answered "ok"
        noInstance,  // none answers on the socket
        refused,     // one answers but did not take them (refused the message, or gave no answer in time)
    };
    // Gives the addresses to the running instance.
    HandOver handOver(const QList<QUrl>& urls, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Becomes the running instance: every later start's addresses (maybe none) reach `received`.
    bool listen(std::function<void(const QList<QUrl>&)> received);

    static QByteArray encode(const QList<QUrl>& urls);
    // The addresses of one message; nothing when it is not a list of addresses: a local file must be
    // given by its absolute path, other addresses are passed on as they are.
    static std::optional<QList<QUrl>> decode(const QByteArray& message);

private:
    QString path_;
    QLocalServer* server_ = nullptr;
};

}  // namespace harmolade
