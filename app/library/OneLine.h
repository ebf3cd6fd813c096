#pragma once
// Texts from song records shown on one line: line breaks and other control characters become spaces,
// so a title pasted with a newline or a stray control code cannot stretch or garble a row.

#include <QString>

namespace harmolade {

QString oneLine(QString text);

}  // namespace harmolade
