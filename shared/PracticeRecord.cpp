// The practice record of a song: its open tricky sections, how much of it is learned, and marking.

#include <algorithm>

#include "shared/Song.h"

namespace harmolade {

std::vector<TrickySection> Song::openTrickySections() const {
    std::vector<TrickySection> open;
    if (!trickySections) return open;
    std::copy_if(trickySections->begin(), trickySections->end(), std::back_inserter(open),
                 [](const TrickySection& s) { return s.isOpen(); });
    return open;
}

std::optional<double> Song::learnedFraction() const {
    if (!barCount || *barCount < 1) return std::nullopt;
    if (learnedAt) return 1.0;
    if (!playedBars) return 0.0;
    const std::vector<TrickySection> open = openTrickySections();
    // Tested bar by bar rather than by building the set of tricky bars: a stored span can be huge.
    const auto insideOpenSection = [&open](int bar) {
        return std::any_of(open.begin(), open.end(),
                           [bar](const TrickySection& s) { return s.firstBar <= bar && bar <= s.lastBar; });
    };
    // Bar numbers count from 0; a negative one in a damaged record is no bar of the tab.
    const auto learned = std::count_if(playedBars->begin(), playedBars->end(), [&](int bar) {
        return bar >= 0 && bar < *barCount && !insideOpenSection(bar);
    });
    return static_cast<double>(learned) / static_cast<double>(*barCount);
}

bool Song::isInProgress() const { return !learnedAt && playedBars && !playedBars->empty(); }

void Song::markTricky(int firstBar, int lastBar, std::optional<std::string> name, Date now) {
    TrickySection added{Uuid::random(), firstBar, lastBar, std::move(name), now, std::nullopt, 0, std::nullopt};

    // One walk in stored order. The new span grows as it swallows sections, and later sections are
    // tested against the grown span; a section kept earlier is not looked at again.
    std::vector<TrickySection> walked = trickySections ? std::move(*trickySections) : std::vector<TrickySection>{};
    std::vector<TrickySection> kept;
    for (TrickySection& s : walked) {
        const bool touches = s.isOpen() && static_cast<long long>(added.lastBar) + 1 >= s.firstBar &&
                             static_cast<long long>(s.lastBar) >= static_cast<long long>(added.firstBar) - 1;
        if (!touches) {
            kept.push_back(std::move(s));
            continue;
        }
        if (s.firstBar <= added.firstBar && s.name) added.name = s.name;
        added.firstBar = std::min(added.firstBar, s.firstBar);
        added.lastBar = std::max(added.lastBar, s.lastBar);
        added.loops += s.loops;
        added.bestRate = std::max(added.bestRate.value_or(0.0F), s.bestRate.value_or(0.0F));
    }
    kept.push_back(std::move(added));
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TrickySection& a, const TrickySection& b) { return a.firstBar < b.firstBar; });
    trickySections = std::move(kept);
}

void Song::recordPractice(const std::set<int>& bars, const std::map<Uuid, SectionPractice>& sectionLoops) {
    if (!playedBars) playedBars.emplace();
    playedBars->insert(bars.begin(), bars.end());
    if (!trickySections) return;
    for (const auto& [sectionId, practice] : sectionLoops) {
        const Uuid& wanted = sectionId;  // a structured binding cannot be captured by clang 14 (fuzz builds)
        const auto found = std::find_if(trickySections->begin(), trickySections->end(),
                                        [&wanted](const TrickySection& s) { return s.id == wanted; });
        if (found == trickySections->end()) continue;
        found->loops += practice.loops;
        found->bestRate = std::max(found->bestRate.value_or(0.0F), practice.topRate);
    }
}

void Song::markLearned(Date now) {
    learnedAt = now;
    if (!trickySections) return;
    for (TrickySection& s : *trickySections)
        if (s.isOpen()) s.resolvedAt = now;
}

void Song::resolveTrickySection(const Uuid& sectionId, Date now) {
    if (!trickySections) return;
    const auto found = std::find_if(trickySections->begin(), trickySections->end(),
                                    [&sectionId](const TrickySection& s) { return s.id == sectionId; });
    if (found != trickySections->end()) found->resolvedAt = now;
}

}  // namespace harmolade
