#pragma once
// A stretch of the recording that plays one named section of the tab once: what the position bar
// marks and what "the section being played" means. A section the tab repeats gives one span per pass.

#include <vector>

#include <QString>

#include "app/notation/PlayedBar.h"
#include "app/notation/TabSection.h"
#include "app/practice/BarRange.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

struct SectionSpan {
    int id = 0;        // position in the list: 0, 1, 2, …
    QString name;      // the tab section's name
    BarRange bars;     // first to last bar, 0-based
    double start = 0;  // recording seconds at the start of the first bar
    double end = 0;    // recording seconds at the end of the last bar

    bool operator==(const SectionSpan&) const = default;

    // Walks the bars in playing order and groups consecutive bars of one section; a bar before every
    // section belongs to no span, and a bar number falling back (a repeat) starts a new span.
    static std::vector<SectionSpan> spans(const std::vector<PlayedBar>& bars, const std::vector<TabSection>& sections,
                                          const TabTimeMap& map);
};

// Sections ordered by first bar; sections on one bar keep their order.
std::vector<TabSection> sortedByBar(std::vector<TabSection> sections);

}  // namespace harmolade
