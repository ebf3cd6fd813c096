/*
 * Builds the clock text and adds section and bar once a bar is known and a section has started.
 */
#include "app/song/transport/TimeReadout.h"

#include <ranges>

#include "app/song/TimeText.h"

namespace harmolade {

namespace {

// Seconds of tolerance: a position of 9.995 already counts as inside a section starting at 10.
constexpr double kSectionLead = 0.01;

}  // namespace

QString TimeReadout::text() const {
    if (section.isEmpty() && bar.isEmpty()) {
        return time;
    }
    return time + QStringLiteral("  ") + section + bar;
}

TimeReadout timeReadout(double seconds, const std::vector<SectionSpan>& sections, std::optional<int> currentBar) {
    TimeReadout readout{timeText(seconds), {}, {}, {}};
    if (!currentBar) {
        return readout;
    }
    // Going backwards, the first match is the latest section begun, provided the spans are ordered
    // by start.
    for (const SectionSpan& span : std::views::reverse(sections)) {
        if (span.start <= seconds + kSectionLead) {
            readout.section = span.name;
            // Bars are counted from zero, so 4 reads "bar 5".
            readout.barAlone = QStringLiteral("bar %1").arg(*currentBar + 1);
            readout.bar = QStringLiteral(", ") + readout.barAlone;
            break;
        }
    }
    return readout;
}

}  // namespace harmolade
