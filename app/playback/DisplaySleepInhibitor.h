#pragma once
// Keeps the display awake while held, through the desktop's screen-saver inhibit interface
// (org.freedesktop.ScreenSaver on the session bus). Where there is no such interface, holding it
// does nothing.

#include <QObject>
#include <QString>

namespace harmolade {

class DisplaySleepInhibitor final : public QObject {
    Q_OBJECT

public:
    explicit DisplaySleepInhibitor(QObject* parent = nullptr);
    ~DisplaySleepInhibitor() override;

    void hold(const QString& reason);
    void release();
    bool isHeld() const { return held_; }

private:
    void uninhibit(uint cookie);

    bool held_ = false;
    quint64 request_ = 0;  // which hold a pending reply belongs to
    uint cookie_ = 0;
    bool haveCookie_ = false;
};

}  // namespace harmolade
