#pragma once
// What the menu commands ask of the library window: find a song, pick an audio file, show the keys.
// A menu command only ever sets its flag; the window's presentation bound to the flag sets it back
// to false when it closes, so choosing the command again while it is open changes nothing.
// Main thread.

#include <QObject>

namespace harmolade {

class AppCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showFind READ showFind WRITE setShowFind NOTIFY showFindChanged)
    Q_PROPERTY(bool pickAudioFile READ pickAudioFile WRITE setPickAudioFile NOTIFY pickAudioFileChanged)
    Q_PROPERTY(bool showKeys READ showKeys WRITE setShowKeys NOTIFY showKeysChanged)

public:
    using QObject::QObject;

    bool showFind() const { return showFind_; }
    bool pickAudioFile() const { return pickAudioFile_; }
    bool showKeys() const { return showKeys_; }

    void setShowFind(bool on) { set(showFind_, on, &AppCommands::showFindChanged); }
    void setPickAudioFile(bool on) { set(pickAudioFile_, on, &AppCommands::pickAudioFileChanged); }
    void setShowKeys(bool on) { set(showKeys_, on, &AppCommands::showKeysChanged); }

signals:
    void showFindChanged();
    void pickAudioFileChanged();
    void showKeysChanged();

private:
    void set(bool& flag, bool on, void (AppCommands::*changed)()) {
        if (flag == on) return;
        flag = on;
        emit(this->*changed)();
    }

    bool showFind_ = false;
    bool pickAudioFile_ = false;
    bool showKeys_ = false;
};

}  // namespace harmolade
