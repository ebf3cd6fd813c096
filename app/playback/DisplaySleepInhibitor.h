#pragma once
// Keeps the display awake while held, through the desktop's screen-saver inhibit interface
// (org.freedesktop.ScreenSaver on the session bus). Where there is no such interface, holding it
// does nothing.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace harmolade {

class DisplaySleepInhibitor final : public QObject {
    Q_OBJECT

public:
    // On the session bus, or on `bus` (tests use a private one).
    explicit DisplaySleepInhibitor(QObject* parent = nullptr);
    explicit DisplaySleepInhibitor(QDBusConnection bus, QObject* parent = nullptr);
    ~DisplaySleepInhibitor() override;

    void hold(const QString& reason);
    void release();
    bool isHeld() const { return held_; }

private:
    void uninhibit(uint cookie);

    QDBusConnection bus_;
    bool held_ = false;
    quint64 request_ = 0;  // which hold a pending reply belongs to
    uint cookie_ = 0;
    bool haveCookie_ = false;
};

}  // namespace harmolade
