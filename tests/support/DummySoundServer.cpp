#include "tests/support/DummySoundServer.h"

#include <signal.h>

#include <QCoreApplication>
#include <QThread>

namespace harmolade::test {

DummySoundServer::DummySoundServer(int sampleRate)
    : name_(QStringLiteral("harmolade-test-%1").arg(QCoreApplication::applicationPid())) {
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // No real-time scheduling: a test machine's user may not have the right to it.
    server_.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("--name"), name_,
                                           QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                           QString::number(sampleRate), QStringLiteral("-p"), QStringLiteral("512")});
    if (!server_.waitForStarted(10000)) return;
    // Ready once a client can reach it.
    for (int attempt = 0; attempt < 100 && server_.state() == QProcess::Running; ++attempt) {
        QProcess probe;
        probe.start(QStringLiteral("jack_lsp"), {});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("system:playback")) {
            running_ = true;
            return;
        }
        QThread::msleep(100);
    }
}

DummySoundServer::~DummySoundServer() {
    if (server_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(server_.processId()), SIGTERM);
        if (!server_.waitForFinished(10000)) server_.kill();
    }
}

QString DummySoundServer::output() { return QString::fromLocal8Bit(server_.readAll()); }

}  // namespace harmolade::test
