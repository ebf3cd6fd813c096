/*
 * Makes bar ranges from two numbers or from a page message, and words them for display.
 */
#include "app/notation/BarSelection.h"

#include "app/notation/PageValues.h"
#include "core/Precondition.h"

namespace harmolade {

BarSelection::BarSelection(int first, int last) : first_(first), last_(last) { HARMOLADE_PRECONDITION(first <= last); }

std::optional<BarSelection> BarSelection::between(int first, int last) {
    // Checked here because the constructor treats a reversed range as a broken precondition, while
    // page input may well hold one.
    if (last < first) return std::nullopt;
    return BarSelection(first, last);
}

std::optional<BarSelection> BarSelection::fromPage(const json::Json& message) {
    const auto first = page::integer(page::member(message, "firstBar"));
    const auto last = page::integer(page::member(message, "lastBar"));
    if (!first || !last) return std::nullopt;
    return between(*first, *last);
}

QString BarSelection::label() const {
    // Widened before adding 1, so that bar 2147483647 reads as 2147483648 instead of overflowing
    // int.
    if (first_ == last_) return QStringLiteral("Bar %1").arg(qint64(first_) + 1);
    return QStringLiteral("Bars %1\u2013%2").arg(qint64(first_) + 1).arg(qint64(last_) + 1);
}

}  // namespace harmolade
