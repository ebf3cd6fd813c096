#pragma once
// Whether a hardware keyboard is connected, and when one comes or goes. The song screen keeps
// its keyboard flag current from it.
//
// Stand-in until the device watcher arrives: AssumedKeyboard reports a keyboard and never changes.

#include <QObject>

namespace harmolade {

class KeyboardPresence : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;

signals:
    void keyboardConnected();
    void keyboardDisconnected();
};

class AssumedKeyboard final : public KeyboardPresence {
    Q_OBJECT

public:
    using KeyboardPresence::KeyboardPresence;

    bool isConnected() const override { return true; }
};

}  // namespace harmolade
