#include "shared/IcuText.h"

#include <cmath>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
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

}  // namespace harmolade
