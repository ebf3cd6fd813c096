#pragma once
// One key press as the song screen reads it: a key name after the web's KeyboardEvent names
// ("ArrowLeft", "Enter", " ", "k") and the modifiers in the song screen's terms.
// Ctrl stands for the command key, Alt for option and Super (Qt's Meta) for control.

#include <optional>

#include <QKeyEvent>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

struct SongKey {
    Q_GADGET
    QML_VALUE_TYPE(songKey)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(bool mod MEMBER mod)
    Q_PROPERTY(bool shift MEMBER shift)
    Q_PROPERTY(bool alt MEMBER alt)
    Q_PROPERTY(bool ctrlOnly MEMBER ctrlOnly)
    Q_PROPERTY(bool isRepeat MEMBER isRepeat)

public:
    QString key;            // never empty
    bool mod = false;       // Ctrl or Super held
    bool shift = false;
    bool alt = false;
    bool ctrlOnly = false;  // Super held without Ctrl
    bool isRepeat = false;  // an automatic repeat of a held key

    // The key press as a SongKey, or none for Tab, modifier keys and keys that give no text.
    static std::optional<SongKey> fromEvent(const QKeyEvent& event);

    // The name of a key that has one of its own ("Enter", "ArrowUp"…), else an empty text.
    static QString namedKey(int qtKey);

    friend bool operator==(const SongKey&, const SongKey&) = default;
};

}  // namespace harmolade
