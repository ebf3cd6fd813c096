#include "app/preparation/IdleSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace harmolade {

IdleSleepInhibitor::IdleSleepInhibitor(QObject* parent) : IdleSleepInhibitor(QDBusConnection::systemBus(), parent) {}

IdleSleepInhibitor::IdleSleepInhibitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

IdleSleepInhibitor::~IdleSleepInhibitor() { release(); }

void IdleSleepInhibitor::hold(const QString& reason) {
    if (held_) return;
    held_ = true;
    const quint64 request = ++request_;
    if (!bus_.isConnected()) return;
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                  QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Idle locks only exist in "block" mode.
    message << QStringLiteral("idle:sleep") << QCoreApplication::applicationName() << reason << QStringLiteral("block");
    // Asynchronous, so a slow bus never holds up the start of a separation; without logind the reply
    // is an error and nothing else happens.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        // Released (or held anew) before logind answered: the descriptor closes with the reply.
        if (reply.isError() || !held_ || request != request_) return;
        lock_ = reply.value();
    });
}

void IdleSleepInhibitor::release() {
    if (!held_) return;
    held_ = false;
    ++request_;
    lock_ = QDBusUnixFileDescriptor();  // closing our copy releases the lock
}

}  // namespace harmolade
