/*
 * Turns the bars, in the order they are played, into stretches of recording time, one for each
 * unbroken pass through a tab section. The sections are sorted by bar once, then each played bar
 * is looked up by binary search and extends or closes the one open stretch. Times stay in tab time
 * until a stretch closes, when the map turns both ends into recording seconds.
 */
#include "app/song/practice/SectionSpan.h"

#include <algorithm>
#include <optional>

namespace harmolade {

std::vector<TabSection> sortedByBar(std::vector<TabSection> sections) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const TabSection& a, const TabSection& b) { return a.bar < b.bar; });
    return sections;
}

std::vector<SectionSpan> SectionSpan::spans(const std::vector<PlayedBar>& bars, const std::vector<TabSection>& sections,
                                            const TabTimeMap& map) {
    std::vector<SectionSpan> result;
    if (sections.empty()) return result;
    const std::vector<TabSection> sorted = sortedByBar(sections);

    struct Open {
        std::size_t section;
        const PlayedBar* first;
        const PlayedBar* last;
    };
    std::optional<Open> open;
    const auto close = [&] {
        if (!open) return;
        const int a = open->first->bar;
        const int b = open->last->bar;
        result.push_back(SectionSpan{static_cast<int>(result.size()), sorted[open->section].name,
                                     BarRange{std::min(a, b), std::max(a, b)}, map.audioTime(open->first->start),
                                     map.audioTime(open->last->end)});
        open.reset();
    };

    for (const PlayedBar& bar : bars) {
        // The last section starting at or before this bar.
        const auto after = std::upper_bound(sorted.begin(), sorted.end(), bar.bar,
                                            [](int number, const TabSection& s) { return number < s.bar; });
        if (after == sorted.begin()) {
            close();
            continue;
        }
        // Of two sections on one bar the later wins: with starts 0, 4 and 4, bar 5 gives index 2.
        const auto section = static_cast<std::size_t>(after - sorted.begin() - 1);
        // Bars 4, 5, 4, 5 in one section give two spans, because the second 4 is below the open
        // span's last bar, 5.
        if (open && open->section == section && bar.bar >= open->last->bar) {
            open->last = &bar;
            continue;
        }
        close();
        open = Open{section, &bar, &bar};
    }
    close();
    return result;
}

}  // namespace harmolade
