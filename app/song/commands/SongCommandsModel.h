#pragma once
// The song screen's commands: keys and foot pedals, the values the "Song" menu shows and runs, and
// whether a hardware keyboard is connected.
//
// So far only the seams the screen calls and the keyboard flag as it was when the screen was made.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SongScreen;

class SongCommandsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its commands.")
    Q_PROPERTY(bool keyboardConnected READ keyboardConnected NOTIFY keyboardConnectedChanged)

public:
    explicit SongCommandsModel(SongScreen& screen);

    // A foot-pedal action: "playPause", "back" or "tricky".
    Q_INVOKABLE virtual void pedal(const QString& action);
    virtual void keyboardDidConnect();
    virtual void keyboardDidDisconnect();

    bool keyboardConnected() const { return keyboardConnected_; }

signals:
    void keyboardConnectedChanged();

protected:
    void setKeyboardConnected(bool connected);

    SongScreen& screen_;

private:
    bool keyboardConnected_;
};

}  // namespace harmolade
