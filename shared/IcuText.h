#pragma once
// Texts formatted for the user's locale by ICU where Qt 6.4's QLocale has no matching form.

#include <optional>

#include <QLocale>
#include <QString>

#include "core/Date.h"

namespace harmolade {

// The date in the locale's medium date style, without the time ("Jan 5, 2024", "05.01.2024"),
// in the system's time zone. Empty for a date that is not a finite time.
QString mediumDate(Date date, const QLocale& locale = QLocale());

// The name of a language, given by its BCP 47 identifier ("de-DE"), in the locale's language
// ("German (Germany)" in English). The identifier itself when ICU knows no name for its language.
QString languageName(const QString& identifier, const QLocale& locale = QLocale());

// The amount in the locale's currency style for the ISO 4217 code ("$1.29", "1,29 €"). Qt can only
// write the locale's own currency. Nothing when ICU refuses the code or the amount.
std::optional<QString> currencyAmount(double amount, const QString& currencyCode, const QLocale& locale = QLocale());

}  // namespace harmolade
