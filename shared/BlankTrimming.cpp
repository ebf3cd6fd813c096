/*
 * Trims by moving an index inward from each end; a text of blanks alone leaves the two equal and
 * gives an empty string.
 */
#include "shared/BlankTrimming.h"

namespace harmolade {

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace harmolade
