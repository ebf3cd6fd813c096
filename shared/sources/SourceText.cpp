/*
 * Reads a signed decimal integer from text digit by digit, refusing a value beyond 64 bits instead
 * of wrapping or clamping it.
 */
#include "shared/sources/SourceText.h"

#include <limits>

namespace harmolade::sourcing {

bool readDecimalInteger(QStringView text, qint64* value) {
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        at = 1;
    }
    if (at == text.size()) return false;
    // Accumulated as a negative number, so the most negative 64-bit value fits too.
    qint64 number = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9') return false;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. From -922337203685477580 a
        // digit 8 just reaches the lowest value; for a 9 the bound is -922337203685477579, so it
        // is refused.
        if (number < (lowest + digit) / 10) return false;
        number = number * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 fits only with a
        // minus sign.
        if (number == lowest) return false;
        number = -number;
    }
    if (value) *value = number;
    return true;
}

}  // namespace harmolade::sourcing
