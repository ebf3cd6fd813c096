#include "app/playback/DisplaySleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>

namespace harmolade {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kService, method); }


}  // namespace

DisplaySleepInhibitor::DisplaySleepInhibitor(QObject* parent)
    : DisplaySleepInhibitor(QDBusConnection::sessionBus(), parent) {}

DisplaySleepInhibitor::DisplaySleepInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

DisplaySleepInhibitor::~DisplaySleepInhibitor() { release(); }

void DisplaySleepInhibitor::hold(const QString& reason) {
    if (held_) return;
    held_ = true;
    const quint64 request = ++request_;
    if (!bus_.isConnected()) return;
    auto message = call(QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << reason;
    // Asynchronous, so a slow desktop never holds up the start of playback; without the
    // interface the reply is an error and nothing else happens.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) return;
        if (held_ && request == request_) {
            cookie_ = reply.value();
            haveCookie_ = true;
        } else {
            uninhibit(reply.value());  // released before the desktop answered
        }
    });
}

void DisplaySleepInhibitor::release() {
    if (!held_) return;
    held_ = false;
    ++request_;
    if (haveCookie_) {
        haveCookie_ = false;
        uninhibit(cookie_);
    }
}

void DisplaySleepInhibitor::uninhibit(uint cookie) {
    if (!bus_.isConnected()) return;
    auto message = call(QStringLiteral("UnInhibit"));
    message << cookie;
    bus_.asyncCall(message);
}

}  // namespace harmolade
