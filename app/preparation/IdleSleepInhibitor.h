#pragma once
// Keeps the computer from going to sleep on its own while held, through logind's inhibitor locks
// ("idle:sleep" on the system bus). The lock is a file descriptor that logind hands out; closing it
// releases the lock. Where there is no system bus or no logind, holding it does nothing.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "app/shell/DBusInhibitor.h"

namespace harmolade {

class IdleSleepInhibitor final : public DBusInhibitor<QDBusUnixFileDescriptor> {
public:
    // On the system bus, or on `bus` (tests use a private one).
    explicit IdleSleepInhibitor(QObject* parent = nullptr);
    explicit IdleSleepInhibitor(QDBusConnection bus, QObject* parent = nullptr);
};

}  // namespace harmolade
