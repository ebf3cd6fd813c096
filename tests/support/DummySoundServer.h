#pragma once
// A JACK server with its dummy driver (no sound card needed) under a test name, which the
// application's audio reaches through JACK_DEFAULT_SERVER (set here for the whole test process, with
// JACK_NO_START_SERVER, so nothing ever reaches or starts a user's server). Stopped by its process id;
// a test can kill it as a crash would and start it again under the same name. Made on the main thread:
// the server is killed when the thread that started it ends.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace harmolade::test {

class DummySoundServer {
public:
    // `driverArguments` go to the dummy driver after its rate and period (e.g. "-C", "0": no capture ports);
    // `serverArguments` to the server before its driver (e.g. "-L", "1": a loopback port pair, whose
    // capture port plays what reaches its playback port, as a sound card's input hears a cable).
    // The server runs real-time, as a user's does, where the system grants it (and without it where
    // not); `realTime` false runs it without, as for a user not allowed real-time scheduling.
    explicit DummySoundServer(int sampleRate, QStringList driverArguments = {}, QStringList serverArguments = {},
                              bool realTime = true);
    ~DummySoundServer();
    DummySoundServer(const DummySoundServer&) = delete;
    DummySoundServer& operator=(const DummySoundServer&) = delete;

    bool running() const { return running_; }
    QString output();
    const QString& name() const { return name_; }
    qint64 pid() const { return server_.processId(); }

    // SIGKILL, as a crash of the server; returns at once, without waiting on anything.
    void kill();
    // Starts the server again under the same name, after reaping a killed one (a zombie keeps the
    // name taken); true once a client can reach it.
    bool start();

private:
    bool startOnce();

    QString name_;
    int sampleRate_;
    QStringList driverArguments_;
    QStringList serverArguments_;
    bool realTime_;
    QProcess server_;
    bool running_ = false;
    bool killed_ = false;
};

}  // namespace harmolade::test
