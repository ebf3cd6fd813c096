/*
 * Builds the texts for the wait and for a failed split; both texts with a number go through
 * percent, so they agree.
 */
#include "app/song/transport/PreparationTexts.h"

#include <algorithm>
#include <cmath>

namespace harmolade::preparationTexts {

int percent(double fraction) {
    // Written as a negation because a NaN fails the comparison and must also give 0.
    if (!(fraction > 0)) {
        return 0;
    }
    // Capped before the cast: 0.426 gives 42, and 1.7 gives 100.
    return static_cast<int>(std::floor(std::min(fraction, 1.0) * 100));
}

QString valueText(double fraction, bool hasTab) {
    if (!hasTab) {
        return QStringLiteral("Pick a tab while you wait.");
    }
    return QStringLiteral("%1%").arg(percent(fraction));
}

QString stemsProgressNote(double fraction) {
    return QStringLiteral("Playing the original. Muting the guitar works once the stems are ready (%1%).")
        .arg(percent(fraction));
}

QString stemsFailure(const QString& message) { return QStringLiteral("Couldn't split this song: ") + message; }

}  // namespace harmolade::preparationTexts
