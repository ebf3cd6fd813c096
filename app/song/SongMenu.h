#pragma once
// The "Song" menu of the menu bar. It keeps no song state: every title, check mark and enabled state
// follows the record the song screen in front publishes (SongCommandsKey), and each item reads the
// record again when chosen. "Metronome" and "Count In" write their settings directly, with or without
// a song screen. Shortcuts use Ctrl where a Mac uses Command.

#include <cstdint>
#include <optional>

#include <QObject>
#include <QVariantList>

#include "app/shell/Settings.h"

namespace harmolade {

class SongCommandsKey;
struct SongCommands;

namespace keys {
inline const SettingKey<bool> practiceMetronome{"practice.metronome", false};
inline const SettingKey<bool> practiceCountIn{"practice.countIn", false};
}  // namespace keys

class SongMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool metronome READ metronome WRITE setMetronome NOTIFY metronomeChanged)
    Q_PROPERTY(bool countIn READ countIn WRITE setCountIn NOTIFY countInChanged)
    // Top to bottom: {kind: "item", id, title, shortcut, enabled, checkable, checked}, {kind:
    // "separator"}, or {kind: "speed"/"pitch", title, enabled} for the two submenus.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    // The same entries by id, for views that place each item themselves.
    Q_PROPERTY(QVariantMap entryMap READ entryMap NOTIFY entriesChanged)
    // The submenus' toggles: {value, title, checked}. Said to change only when they do.
    Q_PROPERTY(QVariantList speedEntries READ speedEntries NOTIFY speedEntriesChanged)
    Q_PROPERTY(QVariantList pitchEntries READ pitchEntries NOTIFY pitchEntriesChanged)
    // The submenus' choices, {value, title}, which never change, and the one checked of each (undefined
    // for none): the view makes the submenus' items once and only moves their checks.
    Q_PROPERTY(QVariantList speedChoices READ speedChoices CONSTANT)
    Q_PROPERTY(QVariantList pitchChoices READ pitchChoices CONSTANT)
    Q_PROPERTY(QVariant checkedSpeed READ checkedSpeed NOTIFY speedEntriesChanged)
    Q_PROPERTY(QVariant checkedSemitones READ checkedSemitones NOTIFY pitchEntriesChanged)

public:
    // Without a key the menu only has its two settings.
    explicit SongMenu(Settings& settings, SongCommandsKey* key = nullptr, QObject* parent = nullptr);

    bool metronome() const { return settings_.value(keys::practiceMetronome); }
    bool countIn() const { return settings_.value(keys::practiceCountIn); }
    void setMetronome(bool on) { settings_.setValue(keys::practiceMetronome, on); }
    void setCountIn(bool on) { settings_.setValue(keys::practiceCountIn, on); }

    QVariantList entries() const;
    QVariantMap entryMap() const;
    QVariantList speedEntries() const;
    QVariantList pitchEntries() const;
    static QVariantList speedChoices();
    static QVariantList pitchChoices();
    QVariant checkedSpeed() const;
    QVariant checkedSemitones() const;
    // One item, by its id; nothing when its action is absent or there is no song screen.
    Q_INVOKABLE void trigger(const QString& id);
    Q_INVOKABLE void chooseSpeed(int percent);
    Q_INVOKABLE void chooseSemitones(int semitones);

    // The entry of an id, for tests and the view: empty when there is none.
    Q_INVOKABLE QVariantMap entry(const QString& id) const;
    static QString pitchTitle(int semitones);
    // The key of the Song menu's entry of this id, as the menu shows it; empty when it has none.
    static QString shortcutOf(const QString& id);

signals:
    void metronomeChanged();
    void countInChanged();
    void entriesChanged();
    void speedEntriesChanged();
    void pitchEntriesChanged();

private:
    const SongCommands* record() const;
    QVariantList makeEntries() const;
    void announceWhatChanged();
    void dropEntries() const;

    Settings& settings_;
    SongCommandsKey* key_;
    // Made once for each change: every item of the menu reads them, and the song screen republishes
    // its commands many times as it opens.
    mutable std::optional<QVariantList> entries_;
    mutable std::optional<QVariantMap> entryMap_;
    mutable std::uint64_t entriesRevision_ = 0;  // of the record they were made from
    QVariantList announcedEntries_;
    QVariant announcedSpeed_;      // the checked speed the views last heard of; none without a record
    QVariant announcedSemitones_;
    void dropEntriesOfAnOlderRecord() const;
};

}  // namespace harmolade
