#pragma once
// The player controls' time readout: the time, and when both are known the section being played and
// the bar, as "1:05  Chorus, bar 17". The section name is drawn in its own colour, so the parts stay
// apart; the name comes from the tab and is shown as plain text.

#include <optional>
#include <vector>

#include <QString>

#include "app/song/practice/SectionSpan.h"

namespace harmolade {

struct TimeReadout {
    QString time;      // "1:05"
    QString section;   // empty when the time alone is shown
    QString bar;       // ", bar 17"; empty when the time alone is shown
    QString barAlone;  // "bar 17", for a row too narrow for the section's name

    bool operator==(const TimeReadout&) const = default;
    QString text() const;
};

// `currentBar` is the 0-based bar at `seconds`, none when no bar is known. A section counts from
// 10 ms before its start, so a position just short of a section's first beat already names it.
TimeReadout timeReadout(double seconds, const std::vector<SectionSpan>& sections, std::optional<int> currentBar);

}  // namespace harmolade
