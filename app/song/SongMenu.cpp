/*
 * Builds the song menu from a fixed table of rows and the record of commands held by
 * SongCommandsKey. A row gives a title and, for the present record, the call to make: entries()
 * turns the rows into maps for the view, and trigger() finds the row again and makes its call. The
 * list and the map by id are cached until the key's revision moves or the metronome or count-in
 * setting changes. The entry, speed and pitch signals go out only when the values differ from
 * those last announced.
 */
#include "app/song/SongMenu.h"

#include <functional>
#include <optional>

#include "app/song/commands/SongCommandsKey.h"

namespace harmolade {

namespace {

// A row without an action does not run through the record: the submenus only open, and the
// metronome and count-in switches are handled by id in makeEntries() and trigger().
struct Row {
    QString id;
    QString shortcut;
    // The title for the record, or none for the record's absence.
    std::function<QString(const SongCommands*)> title;
    // Present when the item can run: the call to make on the record.
    std::function<std::optional<std::function<void()>>(const SongCommands&)> action;
};

SongKey keyOf(const QString& name, bool mod = false, bool shift = false) {
    SongKey key;
    key.key = name;
    key.mod = mod;
    key.shift = shift;
    return key;
}

Row fixedRow(const QString& id, const QString& title, const QString& shortcut,
             std::function<std::optional<std::function<void()>>(const SongCommands&)> action) {
    return {id, shortcut, [title](const SongCommands*) { return title; }, std::move(action)};
}

// Hands the screen a key as if it was typed.
auto pressing(const QString& name, bool mod = false, bool shift = false) {
    // The optional returned here always holds a call, so a key row is enabled whenever there is a
    // record; whether press is set is tested only when the call is made. press is copied, so the
    // call does not depend on the record staying in place.
    return [name, mod, shift](const SongCommands& c) -> std::optional<std::function<void()>> {
        auto press = c.press;
        const SongKey key = keyOf(name, mod, shift);
        return [press, key] {
            if (press) press(key);
        };
    };
}

// Calls an action of the record, absent when the record leaves it out.
template <class Field>
auto calling(Field field) {
    // The field is a pointer to a member of SongCommands. Its value is copied out, and users of
    // the result test both the optional and the function inside it.
    return [field](const SongCommands& c) -> std::optional<std::function<void()>> { return c.*field; };
}

// The menu's rows; an empty id is a divider, "speed" and "pitch" the submenus.
const std::vector<Row>& rows() {
    // Built once, on first use; the order here is the order of the menu. Ids must stay unique,
    // since the look-ups by id stop at a match. What varies with the record belongs in the
    // functions, not in the fixed texts.
    static const std::vector<Row> table{
        {"playPause", "", [](const SongCommands* c) { return c && c->isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"); },
         calling(&SongCommands::playPause)},
        fixedRow("playFromStart", "Play from the Start", "", pressing(" ", false, true)),
        fixedRow("beatBack", "Beat Back", "", pressing("ArrowLeft")),
        fixedRow("beatForward", "Beat Forward", "", pressing("ArrowRight")),
        fixedRow("barBack", "Bar Back", "Ctrl+Left", pressing("ArrowLeft", true)),
        fixedRow("barForward", "Bar Forward", "Ctrl+Right", pressing("ArrowRight", true)),
        fixedRow("previousTrack", "Previous Track", "Ctrl+Up", pressing("ArrowUp", true)),
        fixedRow("nextTrack", "Next Track", "Ctrl+Down", pressing("ArrowDown", true)),
        {},
        {"mutePart", "Ctrl+Shift+M",
         [](const SongCommands* c) {
             // Without a record there is no part to name. With the part "Bass" the title reads
             // "Mute Bass" or "Unmute Bass".
             if (!c) return QStringLiteral("Mute My Part");
             return (c->isPartMuted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + c->part;
         },
         calling(&SongCommands::toggleMutePart)},
        {"loop", "Ctrl+L",
         [](const SongCommands* c) { return c && c->isLooping ? QStringLiteral("Stop Looping") : QStringLiteral("Loop This Bar"); },
         calling(&SongCommands::toggleLoop)},
        fixedRow("markTricky", "Mark as Tricky", "", calling(&SongCommands::markTricky)),
        {},
        {"speed", "", [](const SongCommands*) { return QStringLiteral("Speed"); }, {}},
        {"pitch", "", [](const SongCommands*) { return QStringLiteral("Pitch"); }, {}},
        fixedRow("slower", "Slower", "", pressing("[")),
        fixedRow("faster", "Faster", "", pressing("]")),
        fixedRow("pitchDown", "Pitch Down", "", pressing("{")),
        fixedRow("pitchUp", "Pitch Up", "", pressing("}")),
        {"metronome", "", [](const SongCommands*) { return QStringLiteral("Metronome"); }, {}},
        {"countIn", "", [](const SongCommands*) { return QStringLiteral("Count In"); }, {}},
        {},
        fixedRow("showTab", "Tab", "", calling(&SongCommands::showTab)),
        fixedRow("showChords", "Chords", "", calling(&SongCommands::showChords)),
        fixedRow("showWords", "Words", "", calling(&SongCommands::showWords)),
        {"fullScreen", "Ctrl+Shift+F",
         [](const SongCommands* c) { return c && c->isFullScreen ? QStringLiteral("Exit Full Screen") : QStringLiteral("Full Screen"); },
         calling(&SongCommands::toggleFullScreen)},
        fixedRow("bigger", "Bigger", "Ctrl+=", pressing("=", true)),
        fixedRow("smaller", "Smaller", "Ctrl+-", pressing("-", true)),
        fixedRow("actualSize", "Actual Size", "Ctrl+0", pressing("0", true)),
        {},
        fixedRow("mix", "Mix", "", pressing("x")),
        fixedRow("sections", "Sections and Tracks", "Ctrl+Shift+T", calling(&SongCommands::showSections)),
        fixedRow("practice", "Practice", "Ctrl+Shift+P", calling(&SongCommands::showPractice)),
        fixedRow("speedTrainer", QStringLiteral("Speed Trainer\u2026"), "", calling(&SongCommands::showSpeedTrainer)),
        fixedRow("tuner", QStringLiteral("Tuner\u2026"), "Ctrl+Shift+U", calling(&SongCommands::showTuner)),
        {},
        fixedRow("startSync", "Sync: Click the Note You Hear", "", calling(&SongCommands::startSync)),
        fixedRow("lineUpOnWaveform", "Line Up on the Waveform", "", calling(&SongCommands::lineUpOnWaveform)),
        {"fixNotes", "",
         [](const SongCommands* c) { return c && c->isFixingNotes ? QStringLiteral("Done Fixing Notes") : QStringLiteral("Fix Notes"); },
         calling(&SongCommands::fixNotes)},
        fixedRow("changeTab", QStringLiteral("Change Tab\u2026"), "", calling(&SongCommands::changeTab)),
    };
    return table;
}

}  // namespace

SongMenu::SongMenu(Settings& settings, SongCommandsKey* key, QObject* parent)
    : QObject(parent), settings_(settings), key_(key) {
    // Noted without a signal, so the first announcement has something to compare with.
    announcedEntries_ = entries();
    announcedSpeed_ = checkedSpeed();
    announcedSemitones_ = checkedSemitones();
    // This switch is a setting, not part of the record, so the key's revision does not move with
    // it: the cache has to be dropped by hand before the comparison.
    settings_.onChange(keys::practiceMetronome, this, [this](bool) {
        emit metronomeChanged();
        dropEntries();
        announceWhatChanged();
    });
    settings_.onChange(keys::practiceCountIn, this, [this](bool) {
        emit countInChanged();
        dropEntries();
        announceWhatChanged();
    });
    if (key_) connect(key_, &SongCommandsKey::songCommandsChanged, this, &SongMenu::announceWhatChanged);
}

// Every item of the menu reads its entry again at each announcement, so only a change is announced:
// one song screen closing as the next one opens usually leaves every entry as it was.
void SongMenu::announceWhatChanged() {
    if (QVariantList now = entries(); now != announcedEntries_) {
        // Stored before the signal, so a slot that leads back here finds nothing new to announce.
        announcedEntries_ = std::move(now);
        emit entriesChanged();
    }
    // The submenus' choices never change: only which one is checked.
    if (QVariant speed = checkedSpeed(); speed != announcedSpeed_) {
        announcedSpeed_ = std::move(speed);
        emit speedEntriesChanged();
    }
    if (QVariant semitones = checkedSemitones(); semitones != announcedSemitones_) {
        announcedSemitones_ = std::move(semitones);
        emit pitchEntriesChanged();
    }
}

void SongMenu::dropEntries() const {
    entries_.reset();
    entryMap_.reset();
}

QString SongMenu::shortcutOf(const QString& id) {
    for (const Row& row : rows())
        if (row.id == id) return row.shortcut;
    return {};
}

const SongCommands* SongMenu::record() const {
    // Null without a key or while the key holds no record. Otherwise the pointer leads into the
    // key's own value, which may be replaced, so functions are copied out of it before they are
    // called.
    if (!key_ || !key_->songCommands()) return nullptr;
    return &*key_->songCommands();
}

// The record may have changed before the key says so (it says so once per turn of the event loop).
void SongMenu::dropEntriesOfAnOlderRecord() const {
    const std::uint64_t revision = key_ ? key_->revision() : 0;
    // Both cached forms are read through this check, so neither outlives the record it was made
    // from.
    if (revision == entriesRevision_) return;
    entriesRevision_ = revision;
    dropEntries();
}

QVariantList SongMenu::entries() const {
    dropEntriesOfAnOlderRecord();
    if (!entries_) entries_ = makeEntries();
    return *entries_;
}

QVariantList SongMenu::makeEntries() const {
    const SongCommands* c = record();
    QVariantList list;
    for (const Row& row : rows()) {
        // Must come before the title is asked for: a divider's title is an empty std::function,
        // and calling one throws.
        if (row.id.isEmpty()) {
            list << QVariantMap{{"kind", "separator"}};
            continue;
        }
        if (row.id == "speed" || row.id == "pitch") {
            // Only the submenu's own line; its choices come from speedEntries() or pitchEntries().
            list << QVariantMap{{"kind", row.id}, {"id", row.id}, {"title", row.title(c)}, {"enabled", c != nullptr}};
            continue;
        }
        QVariantMap entry{{"kind", "item"}, {"id", row.id}, {"title", row.title(c)}, {"shortcut", row.shortcut}};
        if (row.id == "metronome" || row.id == "countIn") {
            // Settings can be switched with no song open, so these two do not depend on a record.
            entry["enabled"] = true;
            entry["checkable"] = true;
            entry["checked"] = row.id == "metronome" ? metronome() : countIn();
        } else {
            // Disabled without a record, without an action in the row, or when the record's action
            // is absent or empty. The order matters: each test guards the dereference after it.
            entry["enabled"] = c && row.action && row.action(*c).has_value() && *row.action(*c);
            entry["checkable"] = false;
            entry["checked"] = false;
        }
        list << entry;
    }
    return list;
}

// The same entries keyed by id. Dividers have no id and are left out.
QVariantMap SongMenu::entryMap() const {
    dropEntriesOfAnOlderRecord();
    if (entryMap_) return *entryMap_;
    QVariantMap map;
    for (const QVariant& e : entries())
        if (const QString id = e.toMap().value("id").toString(); !id.isEmpty()) map.insert(id, e);
    entryMap_ = map;
    return map;
}

QVariantMap SongMenu::entry(const QString& id) const {
    for (const QVariant& e : entries())
        if (e.toMap().value("id").toString() == id) return e.toMap();
    return {};
}

QVariantList SongMenu::speedChoices() {
    QVariantList list;
    // Eleven choices, from 100 down to 50 in steps of 5.
    for (int percent = 100; percent >= 50; percent -= 5)
        list << QVariantMap{{"value", percent}, {"title", QString::number(percent) + "%"}};
    return list;
}

QVariantList SongMenu::pitchChoices() {
    QVariantList list;
    for (int value = 6; value >= -6; --value) list << QVariantMap{{"value", value}, {"title", pitchTitle(value)}};
    return list;
}

QVariant SongMenu::checkedSpeed() const {
    const SongCommands* c = record();
    return c ? QVariant(c->speed) : QVariant();
}

// Invalid without a record, rather than 0: 0 is itself a choice, "Original Pitch", and would be
// checked with no song open.
QVariant SongMenu::checkedSemitones() const {
    const SongCommands* c = record();
    return c ? QVariant(c->semitones) : QVariant();
}

namespace {

// The choices with the one of `checked` checked.
QVariantList checkedIn(QVariantList choices, const QVariant& checked) {
    for (QVariant& choice : choices) {
        QVariantMap entry = choice.toMap();
        // With 75 as the checked speed only "75%" is marked; a value that matches no choice leaves
        // them all unmarked.
        entry["checked"] = checked.isValid() && entry["value"] == checked;
        // toMap() gives a copy, so the changed map has to be put back into the list.
        choice = entry;
    }
    return choices;
}

}  // namespace

QVariantList SongMenu::speedEntries() const { return checkedIn(speedChoices(), checkedSpeed()); }

// 2 gives "+2" and -3 gives "-3": QString::number writes the minus sign but no plus.
QString SongMenu::pitchTitle(int semitones) {
    if (semitones == 0) return QStringLiteral("Original Pitch");
    return semitones > 0 ? "+" + QString::number(semitones) : QString::number(semitones);
}

QVariantList SongMenu::pitchEntries() const { return checkedIn(pitchChoices(), checkedSemitones()); }

void SongMenu::trigger(const QString& id) {
    // Switched before the record is looked up, so both work without one.
    if (id == "metronome") return setMetronome(!metronome());
    if (id == "countIn") return setCountIn(!countIn());
    const SongCommands* c = record();
    if (!c) return;
    for (const Row& row : rows()) {
        // An id whose row has no action, such as "speed", is passed over and the loop ends with
        // nothing done.
        if (row.id != id || !row.action) continue;
        // Copied first: the action may republish the record it came from.
        const auto action = row.action(*c);
        // Tested again here, since the record may have lost the action after the view drew the
        // item as enabled.
        if (action && *action) (*action)();
        return;
    }
}

void SongMenu::chooseSpeed(int percent) {
    if (const SongCommands* c = record(); c && c->setSpeed) {
        // Copied as in trigger(): setting the speed may replace the record, and with it the
        // function that is still running.
        const auto set = c->setSpeed;
        set(percent);
    }
}

void SongMenu::chooseSemitones(int semitones) {
    if (const SongCommands* c = record(); c && c->setSemitones) {
        const auto set = c->setSemitones;
        set(semitones);
    }
}

}  // namespace harmolade
