/*
 * Turns the note editor's published state into the texts, colours and flags the fix panel binds
 * to, and turns clicks back into editor commands. Getters compute their answer afresh from the
 * current caret, so nothing here can go stale; the editor's signals are merged into one changed()
 * that makes the bindings read again. A click tests its condition, then passes a command text
 * through send() or calls one of the creator's callbacks. The two static tables decide both what
 * is displayed and which values and names a click may send.
 */
#include "app/notation/FixPanelModel.h"

#include <algorithm>
#include <cstdlib>

#include <QStringList>
#include <QVariantMap>

#include "app/notation/EditorCommand.h"
#include "app/shell/Theme.h"
#include "core/music/NoteName.h"

namespace harmolade {

namespace {

// caret() returns a reference, so the "no caret" answer has to be an object that outlives the
// call; a temporary would dangle.
const std::optional<Caret> kNoCaret;

QString pitchName(int pitch) { return QString::fromStdString(noteName(pitch)); }

}  // namespace

// The order here is the display order. The same table limits what noteValueClicked sends and what
// selectedNoteValue can highlight, so a value added here takes effect in all three places.
const std::array<FixPanelModel::NoteValueEntry, 6>& FixPanelModel::noteValueTable() {
    static constexpr std::array<NoteValueEntry, 6> table = {{
        {1, "Whole note"},
        {2, "Half note"},
        {4, "Quarter note"},
        {8, "Eighth note"},
        {16, "16th note"},
        {32, "32nd note"},
    }};
    return table;
}

// Each inner array is one row of tiles. A name must match the editor's own spelling, as it is
// looked up in the caret's techniques and sent in the toggle command; it must hold no quote or
// backslash, since that command adds quotes without escaping.
const std::array<std::array<FixPanelModel::TechniqueEntry, 5>, 2>& FixPanelModel::techniqueTable() {
    static constexpr std::array<std::array<TechniqueEntry, 5>, 2> table = {{
        {{{"hammer", "Hammer", "H"},
          {"slide", "Slide", "S"},
          {"bend", "Bend", "B"},
          {"vibrato", "Vibrato", "V"},
          {"palm", "Palm", "P"}}},
        {{{"ring", "Ring", "I"},
          {"dead", "Dead", "X"},
          {"ghost", "Ghost", "O"},
          {"tie", "Tie", "L"},
          {"harmonic", "Harmonic", "Y"}}},
    }};
    return table;
}

// The caret counts strings from the lowest, the title from the highest: with six strings, string 6
// is shown as 1 and string 1 as 6. The sum is done in 64 bits because the numbers come from the
// page and could overflow an int.
QString FixPanelModel::caretTitle(const std::optional<Caret>& caret) {
    if (!caret) return QStringLiteral("This track has no tab to fix. Pick a guitar or bass track");
    // Counted from 1 at the highest-pitched string, as players name strings.
    const qint64 number = qint64(caret->strings) - caret->string + 1;
    if (caret->fret) return QStringLiteral("String %1, fret %2").arg(number).arg(*caret->fret);
    return QStringLiteral("String %1, no note").arg(number);
}

std::optional<FixPanelModel::Detail> FixPanelModel::caretDetail(const std::optional<Caret>& caret,
                                                               const std::optional<QString>& notice) {
    if (!caret) return std::nullopt;
    // A notice that is present but empty hides the detail line altogether; only an absent notice
    // lets the bar's fill or the caret's place be shown.
    if (notice) {
        if (notice->isEmpty()) return std::nullopt;
        return Detail{*notice, Tone::ink};
    }
    // A fill of -960 reads "This bar is a quarter note short.", one of 480 "This bar is an eighth
    // note too long." Widening before taking the absolute value keeps the smallest int from
    // overflowing.
    if (caret->barFill != 0) {
        const QString amount = durationWords(std::llabs(qint64(caret->barFill)));
        const QString how = caret->barFill < 0 ? QStringLiteral("short") : QStringLiteral("too long");
        return Detail{QStringLiteral("This bar is %1 %2.").arg(amount, how), Tone::accent};
    }
    // Bar and beat are counted from 0 in the caret and from 1 on screen: bar 0, beat 2 of 4 with
    // two beats selected gives "Bar 1, beat 3 of 4 · 2 beats selected", preceded by the note's
    // name when there is a note.
    QStringList parts;
    if (caret->pitch) parts << pitchName(*caret->pitch);
    parts << QStringLiteral("Bar %1, beat %2 of %3").arg(qint64(caret->bar) + 1).arg(qint64(caret->beat) + 1).arg(caret->beats);
    if (caret->range >= 1) parts << QStringLiteral("%1 beats selected").arg(caret->range);
    return Detail{parts.join(QStringLiteral(" \u00B7 ")), Tone::muted};
}

// With 960 ticks a quarter, an eighth is 480 and a dotted eighth 480 + 240 = 720. Only exact
// amounts have a name, so 1200 gives "a little". The caller passes the amount without its sign.
QString FixPanelModel::durationWords(qint64 ticks) {
    switch (ticks) {
    case 120: return QStringLiteral("a 32nd note");
    case 240: return QStringLiteral("a sixteenth note");
    case 360: return QStringLiteral("a dotted sixteenth note");
    case 480: return QStringLiteral("an eighth note");
    case 720: return QStringLiteral("a dotted eighth note");
    case 960: return QStringLiteral("a quarter note");
    case 1440: return QStringLiteral("a dotted quarter note");
    case 1920: return QStringLiteral("a half note");
    case 2880: return QStringLiteral("a dotted half note");
    case 3840: return QStringLiteral("a whole note");
    default: return QStringLiteral("a little");
    }
}

QColor FixPanelModel::color(Tone tone) {
    const Theme& theme = Theme::current();
    switch (tone) {
    case Tone::ink: return theme.ink;
    case Tone::accent: return theme.accent;
    // Muted leaves the switch to share the final return, which also covers a value outside the
    // enumeration.
    case Tone::muted: break;
    }
    return theme.muted;
}

FixPanelModel::FixPanelModel(QObject* parent) : QObject(parent) {}

// The old editor's connections are dropped first, or its signals would go on refreshing a panel
// that no longer shows it. Destruction is watched as well: the QPointer is already null when
// destroyed is emitted, so the getters then read as having no caret.
void FixPanelModel::setEditor(TabEditor* editor) {
    if (editor_ == editor) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    editor_ = editor;
    if (editor) {
        connections_ << connect(editor, &TabEditor::caretChanged, this, &FixPanelModel::changed)
                     << connect(editor, &TabEditor::canUndoChanged, this, &FixPanelModel::changed)
                     << connect(editor, &TabEditor::canRedoChanged, this, &FixPanelModel::changed)
                     << connect(editor, &TabEditor::noticeChanged, this, &FixPanelModel::changed)
                     << connect(editor, &QObject::destroyed, this, &FixPanelModel::changed);
    }
    // editorChanged covers only the editor property; everything derived from the editor is
    // notified by changed, so both are needed.
    emit editorChanged();
    emit changed();
}

void FixPanelModel::setCanHearSong(bool canHearSong) {
    if (canHearSong_ == canHearSong) return;
    canHearSong_ = canHearSong;
    emit changed();
}

void FixPanelModel::setWidth(qreal width) {
    if (width_ == width) return;
    width_ = width;
    emit widthChanged();
}

const std::optional<Caret>& FixPanelModel::caret() const { return editor_ ? editor_->caret() : kNoCaret; }

// Text and colour each derive the same detail from the same inputs, so they agree as long as both
// getters pass the same arguments.
QString FixPanelModel::caretDetailText() const {
    const auto detail = caretDetail(caret(), editor_ ? editor_->notice() : std::nullopt);
    return detail ? detail->text : QString();
}

QColor FixPanelModel::caretDetailColor() const {
    const auto detail = caretDetail(caret(), editor_ ? editor_->notice() : std::nullopt);
    return color(detail ? detail->tone : Tone::muted);
}

// This tests that a pitch is present, not its value, so MIDI note 0 still counts.
bool FixPanelModel::tabEnabled() const { return caret() && caret()->pitch; }

// A beat at tab time 0 can be heard too, since only the presence of the time is tested.
bool FixPanelModel::songEnabled() const { return canHearSong_ && caret() && caret()->time; }

bool FixPanelModel::undoEnabled() const { return editor_ && editor_->canUndo(); }

bool FixPanelModel::redoEnabled() const { return editor_ && editor_->canRedo(); }

bool FixPanelModel::dottedOn() const { return caret() && caret()->dots > 0; }

bool FixPanelModel::restOn() const { return caret() && caret()->rest; }

// The only beat of a bar cannot be deleted.
bool FixPanelModel::deleteBeatEnabled() const { return caret() && caret()->beats >= 2; }

bool FixPanelModel::techniquesEnabled() const {
    // A technique needs a note on the caret's string, or a selection of beats to apply to.
    return caret() && (caret()->fret || caret()->range > 0);
}

bool FixPanelModel::techniqueOn(const QString& name) const {
    return caret() && caret()->techniques.count(name.toStdString()) > 0;
}

// Dots play no part: a dotted quarter still highlights the quarter. A duration outside the table,
// such as 64, highlights nothing.
std::optional<int> FixPanelModel::selectedNoteValue() const {
    if (!caret()) return std::nullopt;
    for (const auto& entry : noteValueTable())
        if (entry.value == caret()->duration) return entry.value;
    return std::nullopt;
}

// An empty selection compares unequal to every value, so without a caret no entry is marked as
// selected.
QVariantList FixPanelModel::noteValues() const {
    const auto selected = selectedNoteValue();
    QVariantList list;
    for (const auto& entry : noteValueTable())
        list.append(QVariantMap{{QStringLiteral("value"), entry.value},
                                {QStringLiteral("name"), QString::fromUtf8(entry.name)},
                                {QStringLiteral("tooltip"), noteValueTooltip(entry)},
                                {QStringLiteral("selected"), selected == entry.value}});
    return list;
}

QVariantList FixPanelModel::techniqueRows() const {
    QVariantList rows;
    for (const auto& row : techniqueTable()) {
        QVariantList tiles;
        for (const auto& entry : row) {
            const QString name = QString::fromUtf8(entry.name);
            tiles.append(QVariantMap{{QStringLiteral("name"), name},
                                     {QStringLiteral("title"), QString::fromUtf8(entry.title)},
                                     {QStringLiteral("key"), QString::fromUtf8(entry.key)},
                                     {QStringLiteral("on"), techniqueOn(name)}});
        }
        // Wrapped in a QVariant so that the row goes in as one element; appending the bare list
        // would join its tiles to the outer list and lose the two rows.
        rows.append(QVariant(tiles));
    }
    return rows;
}

// Key names as a Linux keyboard labels them: Ctrl for the command and control keys, Insert for help.
QString FixPanelModel::tabTooltip() { return QStringLiteral("Hear the tab's note"); }
QString FixPanelModel::songTooltip() { return QStringLiteral("Hear the song here  Return"); }
QString FixPanelModel::undoTooltip() { return QStringLiteral("Undo  Ctrl Z"); }
QString FixPanelModel::redoTooltip() { return QStringLiteral("Redo  Ctrl Shift Z"); }
QString FixPanelModel::doneTooltip() { return QStringLiteral("E"); }
QString FixPanelModel::dottedTooltip() { return QStringLiteral("Half as long again  ."); }
QString FixPanelModel::restTooltip() { return QStringLiteral("Clear this beat  R"); }
QString FixPanelModel::insertBeatTooltip() { return QStringLiteral("A new beat after this one  Insert or Ctrl +"); }
QString FixPanelModel::deleteBeatTooltip() { return QStringLiteral("Remove this beat  Shift Del"); }
QString FixPanelModel::noteValueTooltip(const NoteValueEntry& entry) {
    return QString::fromUtf8(entry.name) + QStringLiteral("  +  \u2212");
}

// Published as a constant property, so these texts must not depend on the caret or on any other
// state that changes.
QVariantMap FixPanelModel::texts() {
    const auto control = [](const QString& title, const QString& tooltip) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("tooltip"), tooltip}};
    };
    // Takes what stands before the first space, "Undo" from "Undo  Ctrl Z", so these tooltips have
    // to begin with the control's title.
    const auto firstWord = [](const QString& text) { return text.section(QLatin1Char(' '), 0, 0); };
    return {
        {QStringLiteral("tab"), control(QStringLiteral("Tab"), tabTooltip())},
        {QStringLiteral("song"), control(QStringLiteral("Song"), songTooltip())},
        {QStringLiteral("undo"), control(firstWord(undoTooltip()), undoTooltip())},
        {QStringLiteral("redo"), control(firstWord(redoTooltip()), redoTooltip())},
        {QStringLiteral("done"), control(QStringLiteral("Done"), doneTooltip())},
        {QStringLiteral("dotted"), control(QStringLiteral("Dotted"), dottedTooltip())},
        {QStringLiteral("rest"), control(QStringLiteral("Rest"), restTooltip())},
        {QStringLiteral("insertBeat"), control(QStringLiteral("Insert beat"), insertBeatTooltip())},
        {QStringLiteral("deleteBeat"), control(QStringLiteral("Delete beat"), deleteBeatTooltip())},
        {QStringLiteral("neck"), control(QStringLiteral("Guitar neck"), QString())},
    };
}

// The callback is tested along with the pitch because calling an empty std::function throws.
void FixPanelModel::tabClicked() {
    if (const auto& shown = caret(); shown && shown->pitch && pluck) pluck(*shown->pitch);
}

void FixPanelModel::songClicked() {
    if (!canHearSong_) return;
    if (const auto& shown = caret(); shown && shown->time && hearSong) hearSong(*shown->time);
}

// The flag is checked again here, so a click that arrives while the control is disabled sends
// nothing.
void FixPanelModel::undoClicked() {
    if (undoEnabled()) send(QStringLiteral("undo()"));
}

void FixPanelModel::redoClicked() {
    if (redoEnabled()) send(QStringLiteral("redo()"));
}

void FixPanelModel::doneClicked() {
    if (onDone) onDone();
}

// Only values in the table reach the script; 3, for instance, is dropped without a message.
void FixPanelModel::noteValueClicked(int value) {
    const auto& table = noteValueTable();
    if (std::any_of(table.begin(), table.end(), [value](const auto& entry) { return entry.value == value; }))
        send(editorCommand::setDuration(value));
}

void FixPanelModel::dottedClicked() {
    if (beatControlsEnabled()) send(QStringLiteral("toggleDot()"));
}

void FixPanelModel::restClicked() {
    if (beatControlsEnabled()) send(QStringLiteral("toggleRest()"));
}

void FixPanelModel::insertBeatClicked() {
    if (beatControlsEnabled()) send(QStringLiteral("insertBeat()"));
}

void FixPanelModel::deleteBeatClicked() {
    if (deleteBeatEnabled()) send(QStringLiteral("deleteBeat()"));
}

// The comparison is exact and case-sensitive: "hammer" is sent, the title "Hammer" is not. The
// return at the first match leaves both loops, so one click sends at most one command.
void FixPanelModel::techniqueClicked(const QString& name) {
    if (!techniquesEnabled()) return;
    // Only the tiles' own names: the name goes into a script.
    for (const auto& row : techniqueTable())
        for (const auto& entry : row)
            if (name == QLatin1String(entry.name)) return send(editorCommand::toggle(name));
}

// The one way out to the editor for this panel's commands; without an editor the command is
// dropped.
void FixPanelModel::send(const QString& command) {
    if (editor_) editor_->send(command);
}

}  // namespace harmolade
