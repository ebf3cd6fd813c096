#pragma once
// Keeps the display awake while held, through the desktop's screen-saver inhibit interface
// (org.freedesktop.ScreenSaver on the session bus): the token is the desktop's cookie, handed back with
// UnInhibit. Where there is no such interface, holding it does nothing.

#include <QDBusConnection>
#include <QObject>

#include "app/shell/DBusInhibitor.h"

namespace harmolade {

class DisplaySleepInhibitor final : public DBusInhibitor<uint> {
public:
    // On the session bus, or on `bus` (tests use a private one).
    explicit DisplaySleepInhibitor(QObject* parent = nullptr);
    explicit DisplaySleepInhibitor(QDBusConnection bus, QObject* parent = nullptr);
};

}  // namespace harmolade
