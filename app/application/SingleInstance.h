#pragma once
// One running Harmolade per user: a second start hands the files it was given to the running
// instance over a local socket in the user's runtime folder, and ends. Only the same user can reach
// the socket. A message is a JSON list of addresses on one line; the running instance answers "ok", or
// "refused" to a message it cannot read. The instance also holds a lock file beside the socket for as
// long as its process lives: an instance that is ending has closed its socket already but still holds
// the lock, and a start that meets it waits for the lock before it runs as the one instance.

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

    // How long a start waits at most for an instance that is ending (or for one that is starting
    // and has not begun to answer yet): longer than quitting takes.
    static constexpr std::chrono::milliseconds kEndingWait{8000};
    // How long a start waits for the running instance's answer once connected.
    static constexpr std::chrono::milliseconds kAnswerWait{5000};

    enum class HandOver {
        taken,       // the running instance answered "ok"
        noInstance,  // none listens on the socket
        refused,     // the running instance answered that it did not take them
        unanswered,  // the connection was made but closed or left without an answer
    };
    // Gives the addresses to the running instance.
    HandOver handOver(const QList<QUrl>& urls, std::chrono::milliseconds timeout = kAnswerWait);

    enum class Start {
        handedOver,  // the running instance took the addresses: this start ends
        refused,     // the running instance refused them: this start ends
        running,     // this start runs as the one instance
    };
    // Hands the addresses to the running instance, or finds that this start is to be it: when none
    // answers while another process holds the instance's lock (one that is ending, or one that is
    // starting), hands them over as soon as one answers, or runs once the lock is free. After
    // `endingWait` it runs whatever holds the lock, so that a start never ends without a window.
    Start start(const QList<QUrl>& urls, std::chrono::milliseconds endingWait = kEndingWait,
                std::chrono::milliseconds answerWait = kAnswerWait);

    // Becomes the running instance (taking the lock where it is free): every later start's addresses
    // (maybe none) reach `received`.
    bool listen(std::function<void(const QList<QUrl>&)> received);
    // From the moment the instance begins to end: the socket is closed and removed, so that a later
    // start no longer hands its files to an instance that will never open them.
    void stopListening();
    bool isListening() const { return server_ != nullptr; }

    static QByteArray encode(const QList<QUrl>& urls);
    // The addresses of one message; nothing when it is not a list of addresses: a local file must be
    // given by its absolute path, other addresses are passed on as they are.
    static std::optional<QList<QUrl>> decode(const QByteArray& message);

    // The lock file beside the socket.
    static QString lockPath(const QString& socketPath);

private:
    // Takes the instance's lock unless another process holds it; it is kept until this object goes
    // or the process ends.
    bool takeLock();

    QString path_;
    QLocalServer* server_ = nullptr;
    int lock_ = -1;
};

}  // namespace harmolade
