#include "app/preparation/IdleSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QString>

namespace harmolade {

namespace {

QDBusMessage inhibitIdleSleep(const QString& reason) {
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                  QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Idle locks only exist in "block" mode.
    message << QStringLiteral("idle:sleep") << QCoreApplication::applicationName() << reason << QStringLiteral("block");
    return message;
}

}  // namespace

IdleSleepInhibitor::IdleSleepInhibitor(QObject* parent) : IdleSleepInhibitor(QDBusConnection::systemBus(), parent) {}

// No give-back: the lock is released when the last copy of its descriptor closes, on release or with a
// reply that came too late.
IdleSleepInhibitor::IdleSleepInhibitor(QDBusConnection bus, QObject* parent)
    : DBusInhibitor(std::move(bus), inhibitIdleSleep, {}, parent) {}

}  // namespace harmolade
