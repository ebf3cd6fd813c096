// The practice record of a song: its open tricky sections, how much of it is learned, and marking.

#include <algorithm>
#include <limits>

#include "shared/Song.h"

namespace harmolade {

namespace {

// Whether at least one bar lies strictly between `before` and a later `after`. Stored bars may be any
// 64-bit numbers: the distance is taken unsigned, which cannot overflow.
bool gapBetween(std::int64_t before, std::int64_t after) {
    return before < after && static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before) > 1;
}

// Loop counts from a stored record may already be huge; adding to them stops at the largest count.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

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
    const auto insideOpenSection = [&open](std::int64_t bar) {
        return std::any_of(open.begin(), open.end(),
                           [bar](const TrickySection& s) { return s.firstBar <= bar && bar <= s.lastBar; });
    };
    // Bar numbers count from 0; a negative one in a damaged record is no bar of the tab.
    const auto learned = std::count_if(playedBars->begin(), playedBars->end(), [&](std::int64_t bar) {
        return bar >= 0 && bar < *barCount && !insideOpenSection(bar);
    });
    return static_cast<double>(learned) / static_cast<double>(*barCount);
}

std::set<int> Song::playedTabBars() const {
    std::set<int> bars;
    if (!playedBars) return bars;
    for (const std::int64_t bar : *playedBars)
        if (bar >= 0 && bar <= std::numeric_limits<int>::max()) bars.insert(bars.end(), static_cast<int>(bar));
    return bars;
}

bool Song::isInProgress() const { return !learnedAt && playedBars && !playedBars->empty(); }

void Song::markTricky(std::int64_t firstBar, std::int64_t lastBar, std::optional<std::string> name, Date now) {
    TrickySection added{Uuid::random(), firstBar, lastBar, std::move(name), now, std::nullopt, 0, std::nullopt};

    // One walk in stored order. The new span grows as it swallows sections, and later sections are
    // tested against the grown span; a section kept earlier is not looked at again.
    std::vector<TrickySection> walked = trickySections ? std::move(*trickySections) : std::vector<TrickySection>{};
    std::vector<TrickySection> kept;
    for (TrickySection& s : walked) {
        const bool touches = s.isOpen() && !gapBetween(added.lastBar, s.firstBar) && !gapBetween(s.lastBar, added.firstBar);
        if (!touches) {
            kept.push_back(std::move(s));
            continue;
        }
        if (s.firstBar <= added.firstBar && s.name) added.name = s.name;
        added.firstBar = std::min(added.firstBar, s.firstBar);
        added.lastBar = std::max(added.lastBar, s.lastBar);
        added.loops = saturatingSum(added.loops, s.loops);
        added.bestRate = std::max(added.bestRate.value_or(0.0F), s.bestRate.value_or(0.0F));
    }
    kept.push_back(std::move(added));
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TrickySection& a, const TrickySection& b) { return a.firstBar < b.firstBar; });
    trickySections = std::move(kept);
}

void Song::recordPractice(const std::set<std::int64_t>& bars, const std::map<Uuid, SectionPractice>& sectionLoops) {
    if (!playedBars) playedBars.emplace();
    playedBars->insert(bars.begin(), bars.end());
    if (!trickySections) return;
    for (const auto& [sectionId, practice] : sectionLoops) {
        const Uuid& wanted = sectionId;  // a structured binding cannot be captured by clang 14 (fuzz builds)
        const auto found = std::find_if(trickySections->begin(), trickySections->end(),
                                        [&wanted](const TrickySection& s) { return s.id == wanted; });
        if (found == trickySections->end()) continue;
        found->loops = saturatingSum(found->loops, practice.loops);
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
