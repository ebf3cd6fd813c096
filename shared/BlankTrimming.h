#pragma once
// White space as the song rules mean it: tab and the Unicode space separators, never line breaks.

#include <QString>

namespace harmolade {

bool isBlank(QChar c);
QString trimmedBlanks(const QString& text);

}  // namespace harmolade
