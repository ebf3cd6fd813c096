#pragma once
// A dbus-daemon of our own for the length of a test, so that services on the session or system bus
// can be stood in for without touching the machine's buses. `address` is empty when no daemon could
// be started.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace harmolade::test {

struct PrivateDBus {
    QProcess daemon;
    QString address;

    PrivateDBus() {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateDBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;
};

}  // namespace harmolade::test
