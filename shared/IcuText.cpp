/*
 * Formats dates, currency amounts and language names with ICU for a Qt locale. The three public
 * functions convert the locale with icuLocale(), and ICU's UTF-16 result is copied into a QString.
 * Failures are not thrown: they come back as an empty text, as nothing, or as the identifier that
 * was passed in.
 */
#include "shared/IcuText.h"

#include <cmath>
#include <memory>
#include <string>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace harmolade {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    // Qt's "C" locale is ICU's POSIX English.
    if (locale.language() == QLocale::C) return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString toQString(const icu::UnicodeString& text) {
    // Both sides hold UTF-16 units, so the cast needs no conversion. The length is passed because
    // ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString mediumDate(Date date, const QLocale& locale) {
    const double unixSeconds = date.unixTime();
    if (!std::isfinite(unixSeconds)) return {};
    // The caller owns the format that ICU creates, and gets null when creation fails.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
    if (!format) return {};
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, so 1.5 seconds becomes 1500.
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
    // ICU calls do nothing once the status holds a failure, so the one check after the chain
    // covers both formatting and conversion to text.
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                        .unit(currency)
                                        .formatDouble(amount, status)
                                        .toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
    return toQString(text);
}

namespace {

// The ICU locale ID of a BCP 47 tag ("de-DE" → "de_DE"); an ICU ID ("de_DE") as given; empty for neither.
std::string icuLocaleID(const QByteArray& identifier) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_forLanguageTag(identifier.constData(), id, sizeof id, &parsed, &status);
    // ICU can succeed on the well-formed start of a tag and ignore the rest, so the parsed length
    // must equal the whole identifier. The warning means the ID filled the buffer with no room for
    // the final null.
    if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length > 0 && parsed == identifier.size())
        return std::string(id, static_cast<std::size_t>(length));
    // Passed on unchecked; whether ICU knows the language is settled in languageName().
    if (identifier.contains('_')) return identifier.toStdString();
    return {};
}

}  // namespace

QString languageName(const QString& identifier, const QLocale& locale) {
    const std::string id = icuLocaleID(identifier.toUtf8());
    if (id.empty()) return identifier;
    // getName() points into the temporary locale, so the text is copied before that locale is
    // gone.
    const std::string display = icuLocale(locale).getName();
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    // ICU answers a language it has no name for with its code and a "used the default" warning.
    uloc_getDisplayLanguage(id.c_str(), display.c_str(), name, 256, &status);
    // The language is tested by itself first, because a full display name could still be built
    // from an unknown code and a known region.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) return identifier;
    // Cleared so that the check below does not see a warning left by the first call.
    status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(id.c_str(), display.c_str(), name, 256, &status);
    // A name of exactly 256 units leaves no room for the null and gives the warning; a longer one
    // is a failure. Both fall back to the identifier.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return identifier;
    return QString(reinterpret_cast<const QChar*>(name), length);
}

}  // namespace harmolade
