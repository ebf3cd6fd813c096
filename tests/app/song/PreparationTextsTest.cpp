// What the preparation status and the stems progress note say for a fraction done and a failure.

#include <limits>

#include <gtest/gtest.h>

#include "app/song/transport/PreparationTexts.h"

namespace harmolade {
namespace {

namespace texts = preparationTexts;

TEST(PreparationTexts, ValueText) {
    struct Case {
        double fraction;
        bool hasTab;
        QString text;
    };
    // The percentage is cut down, not rounded, so 0.999 gives 99% and 100% appears only at 1 or
    // above. Values outside 0 to 1 are clamped, and NaN reads as 0%. Without a tab the fraction
    // does not matter.
    const Case cases[] = {
        {0, true, "0%"},
        {0.42, true, "42%"},
        {0.999, true, "99%"},
        {1, true, "100%"},
        {1.5, true, "100%"},
        {-0.2, true, "0%"},
        {std::numeric_limits<double>::quiet_NaN(), true, "0%"},
        {0.5, false, "Pick a tab while you wait."},
        {0, false, "Pick a tab while you wait."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(texts::valueText(c.fraction, c.hasTab), c.text);
    }
}

TEST(PreparationTexts, StemsNote) {
    // 0.425 is 42.5 percent and shows as 42, cut down as in the table above.
    EXPECT_EQ(texts::stemsProgressNote(0.425),
              "Playing the original. Muting the guitar works once the stems are ready (42%).");
    // Tags in the reason come through unescaped.
    EXPECT_EQ(texts::stemsFailure("<b>disk full</b>"), "Couldn't split this song: <b>disk full</b>");
}

}  // namespace
}  // namespace harmolade
