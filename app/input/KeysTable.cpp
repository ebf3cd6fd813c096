/*
 * Holds the shortcut list as fixed data and turns it into the nested lists and maps that QML can
 * read. keysSections() is the single source, and both column getters convert from it afresh on
 * each call. Position alone decides where a section lands: the first goes left, the rest go right.
 * The entries are display text and bind no key here, so a shortcut that changes elsewhere needs
 * its row edited by hand.
 */
#include "app/input/KeysTable.h"

#include <QVariantMap>

namespace harmolade {

// The local static is built on the first call and lives until the program ends, so the returned
// reference stays valid and every caller sees the same vector. Sections and rows keep the order
// written here all the way to the columns. The table must hold at least one section, because both
// column getters rely on a first one.
const std::vector<KeysSection>& keysSections() {
    static const std::vector<KeysSection> sections = {
        {QStringLiteral("Playing"),
         {
             {QStringLiteral("Space"), QStringLiteral("Play or pause")},
             {QStringLiteral("Shift Space"), QStringLiteral("Play from the start")},
             {QStringLiteral("← →"), QStringLiteral("Beat back or forward")},
             {QStringLiteral("Alt ← →"), QStringLiteral("The same, and hear the beat")},
             {QStringLiteral("Ctrl ← →"), QStringLiteral("Bar back or forward")},
             {QStringLiteral("Home, Ctrl Home, Ctrl End"), QStringLiteral("Start of this bar, first bar, last bar")},
             {QStringLiteral("Ctrl ↑ ↓"), QStringLiteral("Track up or down")},
             {QStringLiteral("F9, L"), QStringLiteral("Loop this bar")},
             {QStringLiteral("F11, F"), QStringLiteral("Full screen")},
             {QStringLiteral("Ctrl + − 0"), QStringLiteral("Size of what's showing")},
             {QStringLiteral("F5, F6"), QStringLiteral("Practice, Sections and tracks")},
             {QStringLiteral("↑ ↓, Page Up, Page Down"), QStringLiteral("A pedal: back, play or pause")},
             {QStringLiteral("Esc"), QStringLiteral("Stop looping, or leave whatever's open")},
             {QStringLiteral("[ ]"), QStringLiteral("Slower, faster")},
             {QStringLiteral("{ }"), QStringLiteral("Pitch down, up")},
             {QStringLiteral("C, K"), QStringLiteral("Count in, clicks")},
             {QStringLiteral("M, 1–6, Alt 1–6"), QStringLiteral("Mute your part, mute a part, hear only that part")},
             {QStringLiteral("T"), QStringLiteral("Mark bars as tricky")},
             {QStringLiteral("Y, W"), QStringLiteral("Sync: click the note you hear; line up on the waveform")},
             {QStringLiteral("E"), QStringLiteral("Fix notes, and back")},
             {QStringLiteral("X, P, S"), QStringLiteral("Mix, Practice, Sections and tracks")},
             {QStringLiteral("Ctrl B, N, O, K"), QStringLiteral("Library, add a song, add an audio file, search")},
             {QStringLiteral("?"), QStringLiteral("This sheet")},
         }},
        {QStringLiteral("Fixing notes"),
         {
             {QStringLiteral("← →, Alt ← →"), QStringLiteral("Beat back or forward; the same, and hear it")},
             {QStringLiteral("↑ ↓"), QStringLiteral("String up or down")},
             {QStringLiteral("Ctrl ← →, Ctrl Home, Ctrl End"), QStringLiteral("Bar back or forward, first bar, last bar")},
             {QStringLiteral("Shift ← →, Ctrl Shift ← →, Ctrl A"), QStringLiteral("Select by beat, by bar, all")},
             {QStringLiteral("0–9, twice quickly"), QStringLiteral("Fret")},
             {QStringLiteral("Alt ↑ ↓"), QStringLiteral("Semitone up or down")},
             {QStringLiteral("Shift ↑ ↓"), QStringLiteral("Same pitch on the next string")},
             {QStringLiteral("+ −"), QStringLiteral("Shorter, longer")},
             {QStringLiteral(". / R"), QStringLiteral("Dotted, triplet, rest")},
             {QStringLiteral("H S B V"), QStringLiteral("Hammer or pull, slide, bend, vibrato")},
             {QStringLiteral("P I X O"), QStringLiteral("Palm mute, let ring, dead, ghost")},
             {QStringLiteral("L Y N"), QStringLiteral("Tie, natural harmonic, trill")},
             {QStringLiteral("; : ! ) $"), QStringLiteral("Accent, heavy accent, staccato, tap, slap")},
             {QStringLiteral("Del, Shift Del"), QStringLiteral("Delete the note, delete the beat")},
             {QStringLiteral("Insert, Super +"), QStringLiteral("Insert a beat")},
             {QStringLiteral("Ctrl Z, Ctrl Shift Z, Ctrl Y"), QStringLiteral("Undo, redo")},
             {QStringLiteral("Ctrl C V X"), QStringLiteral("Copy, paste, cut")},
             {QStringLiteral("Return"), QStringLiteral("Hear the song from here")},
         }},
        {QStringLiteral("Lining up the bars"),
         {
             {QStringLiteral("← →, Shift ← →"), QStringLiteral("Move the bar to the next note, or by 10 ms")},
             {QStringLiteral(", ."), QStringLiteral("Previous bar, next bar")},
             {QStringLiteral("P, Del"), QStringLiteral("Pin or unpin, unpin")},
             {QStringLiteral("Ctrl Z"), QStringLiteral("Undo")},
             {QStringLiteral("Esc, Return"), QStringLiteral("Close")},
             {QStringLiteral("Wheel, Ctrl wheel"), QStringLiteral("Scroll, zoom where the pointer is")},
             {QStringLiteral("Alt while dragging"), QStringLiteral("No snapping")},
         }},
    };
    return sections;
}

namespace {

// Packs a section into a map that QML reads by name, since KeysSection and KeysRow are plain
// structs it cannot look into. For example, "Lining up the bars" becomes its title plus a list of
// seven row maps, the second with keys ", ." and description "Previous bar, next bar". The names
// "title", "rows", "keys" and "description" are plain strings: renaming one still compiles, but a
// QML reader of the old name then gets undefined.
QVariantMap sectionMap(const KeysSection& section) {
    QVariantList rows;
    for (const KeysRow& row : section.rows)
        rows.append(QVariantMap{{QStringLiteral("keys"), row.keys}, {QStringLiteral("description"), row.description}});
    return {{QStringLiteral("title"), section.title}, {QStringLiteral("rows"), rows}};
}

}  // namespace

// The braces wrap the one map in a list, so this column has the same shape as the right one and a
// view can treat them alike. front() needs a table that is not empty.
QVariantList KeysTable::leftColumn() const { return {sectionMap(keysSections().front())}; }

QVariantList KeysTable::rightColumn() const {
    QVariantList column;
    // Starts past the section that the left column shows: with three sections this appends "Fixing
    // notes", then "Lining up the bars", and a fourth would follow below them. Both iterators come
    // from the same static vector, so comparing them is valid.
    for (auto it = keysSections().begin() + 1; it != keysSections().end(); ++it) column.append(sectionMap(*it));
    return column;
}

}  // namespace harmolade
