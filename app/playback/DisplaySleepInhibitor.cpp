/*
 * Supplies DBusInhibitor with the two halves of its work: a function that builds the Inhibit
 * message from the application's name and the reason, and one that hands the cookie back.
 */
#include "app/playback/DisplaySleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QString>

namespace harmolade {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// The service name doubles as the interface name, hence its two places in the call.
QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kService, method); }

QDBusMessage inhibitDisplaySleep(const QString& reason) {
    auto message = call(QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << reason;
    return message;
}

void uninhibitDisplaySleep(QDBusConnection& bus, uint cookie) {
    auto message = call(QStringLiteral("UnInhibit"));
    message << cookie;
    // Sent without waiting for a reply, so releasing never blocks the caller.
    bus.asyncCall(message);
}

}  // namespace

DisplaySleepInhibitor::DisplaySleepInhibitor(QObject* parent)
    : DisplaySleepInhibitor(QDBusConnection::sessionBus(), parent) {}

DisplaySleepInhibitor::DisplaySleepInhibitor(QDBusConnection bus, QObject* parent)
    : DBusInhibitor(std::move(bus), inhibitDisplaySleep, uninhibitDisplaySleep, parent) {}

}  // namespace harmolade
