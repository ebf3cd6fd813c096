/*
 * Builds the script texts that drive the page's note editor, by string formatting alone and
 * without state. Each command function returns a bare call, and script() puts the object's name in
 * front of it. Two private helpers spell Booleans and times, so the commands write them alike. A
 * key name has to pass through escapedKeyName before it reaches key(), which only adds the quotes.
 */
#include "app/notation/EditorCommand.h"

#include <cmath>

#include <QStringBuilder>

#include "core/NumberText.h"

namespace harmolade::editorCommand {

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A time that is not a finite number has no script text ("nan" would be an unknown name): it goes as
// null, like a missing one.
QString time(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return QStringLiteral("null");
    return QString::fromStdString(numberText(*seconds));
}

}  // namespace

QString script(const QString& command) { return QStringLiteral("HarmoladeEditor.") % command; }

QString setMode(std::optional<double> tabTime) {
    return QStringLiteral("setMode(%1, %2)").arg(flag(tabTime.has_value()), time(tabTime));
}

QString moveToString(int string) { return QStringLiteral("moveToString(%1)").arg(string); }

QString setFret(int string, int fret) { return QStringLiteral("setFret(%1, %2)").arg(string).arg(fret); }

QString setDuration(int noteValue) { return QStringLiteral("setDuration(%1)").arg(noteValue); }

QString toggle(const QString& technique) { return QStringLiteral("toggle('") % technique % QStringLiteral("')"); }

QString stepBeat(double tabTime, int count, bool flagValue) {
    return QStringLiteral("stepBeat(%1, %2, %3)").arg(time(tabTime)).arg(count).arg(flag(flagValue));
}

QString key(const QString& escapedKey, bool mod, bool shift, bool alt, bool ctrlOnly) {
    return QStringLiteral("key('") % escapedKey % QStringLiteral("', ") % flag(mod) % QStringLiteral(", ") %
           flag(shift) % QStringLiteral(", ") % flag(alt) % QStringLiteral(", ") % flag(ctrlOnly) % QLatin1Char(')');
}

// Backslashes are doubled first: done second, that pass would also double the one just put before
// a quote. In this order a lone quote becomes two characters, a backslash and the quote.
QString escapedKeyName(const QString& key) {
    QString escaped = key;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped;
}

}  // namespace harmolade::editorCommand
