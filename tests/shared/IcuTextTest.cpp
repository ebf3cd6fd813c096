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
    EXPECT_FALSE(mediumDate(fifthOfJanuary).isEmpty());
    EXPECT_TRUE(mediumDate(Date{std::nan("")}).isEmpty());
    EXPECT_TRUE(mediumDate(Date{INFINITY}).isEmpty());
}
