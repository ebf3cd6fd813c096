#include "shared/IcuText.h"

#include <cmath>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace harmolade {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    // Qt's "C" locale is ICU's POSIX English.
    if (locale.language() == QLocale::C) return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString mediumDate(Date date, const QLocale& locale) {
    const double unixSeconds = date.unixTime();
    if (!std::isfinite(unixSeconds)) return {};
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(unixSeconds * 1000.0), text);
    return toQString(text);
}

std::optional<QString> currencyAmount(double amount, const QString& currencyCode, const QLocale& locale) {
    if (!std::isfinite(amount)) return std::nullopt;
    // ICU takes the code as three UTF-16 units; it refuses any other length.
    const std::u16string code = currencyCode.toStdU16String();
    if (code.size() != 3) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit currency(code.c_str(), status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                        .unit(currency)
                                        .formatDouble(amount, status)
                                        .toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
    return toQString(text);
}

}  // namespace harmolade
