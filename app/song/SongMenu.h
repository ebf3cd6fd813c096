#pragma once
// The "Song" menu of the menu bar: it drives the focused song screen, and its "Metronome" and
// "Count In" toggles write their settings directly, with or without a song screen.
//
// Stand-in until the song screen arrives: only the two toggles.

#include <QObject>

#include "app/shell/Settings.h"

namespace harmolade {

namespace keys {
inline const SettingKey<bool> practiceMetronome{"practice.metronome", false};
inline const SettingKey<bool> practiceCountIn{"practice.countIn", false};
}  // namespace keys

class SongMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool metronome READ metronome WRITE setMetronome NOTIFY metronomeChanged)
    Q_PROPERTY(bool countIn READ countIn WRITE setCountIn NOTIFY countInChanged)

public:
    explicit SongMenu(Settings& settings, QObject* parent = nullptr);

    bool metronome() const { return settings_.value(keys::practiceMetronome); }
    bool countIn() const { return settings_.value(keys::practiceCountIn); }
    void setMetronome(bool on) { settings_.setValue(keys::practiceMetronome, on); }
    void setCountIn(bool on) { settings_.setValue(keys::practiceCountIn, on); }

signals:
    void metronomeChanged();
    void countInChanged();

private:
    Settings& settings_;
};

}  // namespace harmolade
