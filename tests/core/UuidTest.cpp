/*
 * Checks that Uuid text parses in either case, is written in upper case and comes back equal, and
 * that malformed samples are refused.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/Uuid.h"

using harmolade::Uuid;

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    auto lower = Uuid::parse("6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5b");
    auto upper = Uuid::parse("6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->toString(), "6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B");
}

TEST(Uuid, RejectsMalformedText) {
    for (const char* text : {"", "6f1c2e3a0b4d4e5f8a9b0c1d2e3f4a5b", "6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5",
                             "6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5g", "6f1c2e3a-0b4d-4e5f-8a9b0-c1d2e3f4a5b",
                             "{6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5}"})
        EXPECT_FALSE(Uuid::parse(text)) << text;
    // The right length and digits everywhere else, but a digit where a dash belongs.
    for (const std::size_t dash : {8, 13, 18, 23}) {
        // A fresh copy each round, so exactly one dash is missing; 'a' is itself a hex digit, so
        // only its position can make parse refuse the text.
        std::string text = "6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5b";
        text[dash] = 'a';
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

TEST(Uuid, RandomIsVersionFourAndUnique) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    // Character 14 follows the dash at 13 and opens the third group, where a UUID keeps its
    // version.
    EXPECT_EQ(a.toString()[14], '4');
    EXPECT_EQ(Uuid::parse(a.toString()), a);
}
