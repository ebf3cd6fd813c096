/*
 * Formats a number of seconds as minutes and seconds, working on the absolute value and adding the
 * sign last.
 */
#include "app/song/TimeText.h"

#include <cmath>
#include <cstdint>

namespace harmolade {

QString timeText(double seconds) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53: whole seconds beyond it are not exact
    // Must come before the cast below, which is undefined for a value that does not fit the
    // integer type.
    if (!std::isfinite(seconds) || std::abs(seconds) >= kLimit) return QStringLiteral("0:00");
    const auto whole = static_cast<std::int64_t>(std::trunc(std::abs(seconds)));
    // 65.9 is cut to 65, which gives 1 and 5, padded to "1:05". Minutes are not split into hours.
    const QString text = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    // Tests for -1 and not for 0, so that -0.5, which is cut to zero, reads "0:00" and not
    // "-0:00".
    return seconds <= -1 ? QLatin1Char('-') + text : text;
}

}  // namespace harmolade
