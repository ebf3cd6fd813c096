#pragma once
// The texts of the commands the application gives the page's note editor (the script object
// HarmoladeEditor): a name and its arguments in parentheses, separated by ", ". Integers are decimal,
// times are seconds in the shortest text that reads back as the same double ("12.5", "3.0"), a
// missing time is null, Booleans are true or false and names are single-quoted.

#include <optional>

#include <QString>

namespace harmolade::editorCommand {

// The whole script for a command: "HarmoladeEditor." followed by the command.
QString script(const QString& command);

// "setMode(true, 12.5)" when fixing starts at that tab time; "setMode(false, null)" when it ends.
QString setMode(std::optional<double> tabTime);
QString moveToString(int string);
QString setFret(int string, int fret);
QString setDuration(int noteValue);
// A technique name as the editor knows it ("hammer", "ring"…), single-quoted.
QString toggle(const QString& technique);
QString stepBeat(double tabTime, int count, bool flag);
// `escapedKey` is already escaped for a single-quoted script string (escapedKeyName).
QString key(const QString& escapedKey, bool mod, bool shift, bool alt, bool ctrlOnly);

// A key name ready to stand between single quotes in a script: every backslash doubled, then every
// single quote preceded by a backslash.
QString escapedKeyName(const QString& key);

}  // namespace harmolade::editorCommand
