/*
 * Builds the two text lines of a suggested song's row, each name passed through oneLine.
 */
#include "app/library/SuggestionRow.h"

#include "app/library/OneLine.h"

namespace harmolade {

SuggestionRow::SuggestionRow(const Catalog::Suggestion& suggestion)
    : title(oneLine(QString::fromStdString(suggestion.title))),
      secondLine(oneLine(QString::fromStdString(suggestion.artist)) + QStringLiteral(" · ") + detail(suggestion)) {}

QString SuggestionRow::detail(const Catalog::Suggestion& suggestion) {
    // Being owned wins over the player count, which is then not shown. A count of 0 takes the
    // plural.
    if (suggestion.owned) return QStringLiteral("In your library");
    return QStringLiteral("Tab used by ") + QString::number(suggestion.players) +
           (suggestion.players == 1 ? QStringLiteral(" player") : QStringLiteral(" players"));
}

}  // namespace harmolade
