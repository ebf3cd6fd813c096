/*
 * Checks the text that mediumDate and currencyAmount give against fixed strings for named locales.
 * Input that cannot be formatted has a set answer: an empty string for a date that is not finite,
 * and nullopt for an amount that is not a number or a currency code that is not three letters
 * long.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "shared/IcuText.h"

using namespace harmolade;

TEST(IcuText, MediumDateFollowsTheLocale) {
    // Noon UTC, so that the day is the same in every time zone a test machine is likely to use.
    const Date fifthOfJanuary = Date::fromUnix(1704456000);  // 2024-01-05 12:00 UTC
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Jan 5, 2024"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "5 Jan 2024"},
        {QLocale(QLocale::German, QLocale::Germany), "05.01.2024"},
        {QLocale::c(), "Jan 5, 2024"},
    };
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(mediumDate(fifthOfJanuary, locale).toStdString(), expected) << locale.name().toStdString();
    // With no locale given the wording depends on the machine, so only its presence is checked.
    EXPECT_FALSE(mediumDate(fifthOfJanuary).isEmpty());
    EXPECT_TRUE(mediumDate(Date{std::nan("")}).isEmpty());
    EXPECT_TRUE(mediumDate(Date{INFINITY}).isEmpty());
}

TEST(IcuText, CurrencyAmountInAnyCurrencyForTheLocale) {
    const QLocale us(QLocale::English, QLocale::UnitedStates), germany(QLocale::German, QLocale::Germany);
    // The currency decides the decimals and the locale the separators: 1234.5 dollars become
    // $1,234.50, while 150 yen have no decimals. The German row expects a no-break space before
    // the sign.
    struct Case {
        double amount;
        const char* code;
        QLocale locale;
        std::optional<QString> expected;
    } cases[] = {
        {1.29, "USD", us, QStringLiteral("$1.29")},
        {1.29, "EUR", us, QStringLiteral("€1.29")},
        {1.29, "EUR", germany, QStringLiteral("1,29\u00A0€")},
        {150, "JPY", us, QStringLiteral("¥150")},
        {1234.5, "USD", us, QStringLiteral("$1,234.50")},
        {1.29, "US", us, std::nullopt},
        {1.29, "USDX", us, std::nullopt},
        {1.29, "", us, std::nullopt},
        {std::nan(""), "USD", us, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currencyAmount(c.amount, QString::fromLatin1(c.code), c.locale), c.expected)
            << c.amount << " " << c.code << " " << c.locale.name().toStdString();
}
