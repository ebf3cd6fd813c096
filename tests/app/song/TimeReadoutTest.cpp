// The player controls' time readout: the time with the section being played and its bar, or the time
// alone when either is unknown.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/song/transport/TimeReadout.h"

namespace harmolade {
namespace {

SectionSpan span(int id, const char* name, double start, double end) {
    return {id, QString::fromUtf8(name), {}, start, end};
}

TEST(TimeReadout, SectionAndBar) {
    const std::vector<SectionSpan> sections = {span(0, "Intro", 2, 30), span(1, "Chorus", 30, 60),
                                               span(2, "<b>Verse</b>", 60, 90)};
    struct Case {
        const char* name;
        double seconds;
        std::vector<SectionSpan> sections;
        std::optional<int> bar;
        QString text;
        QString section;
        QString barAlone;  // what a row too narrow for the section's name shows after the time
    };
    const Case cases[] = {
        {"inside a section", 65.9, sections, 16, "1:05  <b>Verse</b>, bar 17", "<b>Verse</b>", "bar 17"},
        {"just short of a section counts", 29.995, sections, 8, "0:29  Chorus, bar 9", "Chorus", "bar 9"},
        {"further short does not", 29.98, sections, 8, "0:29  Intro, bar 9", "Intro", "bar 9"},
        {"before every section", 1, sections, 0, "0:01", "", ""},
        {"no bar known", 65, sections, std::nullopt, "1:05", "", ""},
        {"no sections", 65, {}, 16, "1:05", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeReadout readout = timeReadout(c.seconds, c.sections, c.bar);
        EXPECT_EQ(readout.text(), c.text);
        EXPECT_EQ(readout.section, c.section);
        EXPECT_EQ(readout.barAlone, c.barAlone);
    }
}

}  // namespace
}  // namespace harmolade
