/*
 * Turns a rough list of beat times into a regular grid and picks the beats that start bars.
 * fillGaps judges an interval by the median of its neighbours and inserts beats where it is too
 * long. downbeats marks the beats that lie on a candidate, has beatsPerBar read the metre from the
 * spacing of the marks, then finds the cheapest walk through bar positions and returns the beats
 * where that walk stands at position 0. Beat times are expected in ascending order, and nothing is
 * kept between calls.
 */
#include "core/analysis/Bars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/Precondition.h"

namespace harmolade::Bars {

namespace {

constexpr double kMarkDistance = 1e-4;  // seconds
// The three costs only matter relative to each other. In a metre of 4, one stray mark in mid-bar
// costs 1.0 to ignore but two short bars, 1.5, to follow, so it is ignored. A lasting shift of the
// marks costs 0.75 once to follow but 1.25 in each bar to ignore, so it is followed.
constexpr double kMarkedOffDownbeat = 1.0;
constexpr double kUnmarkedOnDownbeat = 0.25;
constexpr double kBarChange = 0.75;  // a bar shorter or longer than the metre

}  // namespace

double median(std::span<const double> values) {
    HARMOLADE_PRECONDITION(!values.empty());
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
}

std::vector<double> fillGaps(std::span<const double> beats, int window, double factor) {
    const std::size_t n = beats.size();
    if (n < 4) return {beats.begin(), beats.end()};
    std::vector<double> intervals(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) intervals[i] = beats[i + 1] - beats[i];

    // A negative window counts as 0. An interval then has no neighbours, is its own typical length
    // and is not split.
    const auto reach = static_cast<std::size_t>(std::max(window, 0));
    std::vector<double> out{beats[0]};
    std::vector<double> neighbours;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        neighbours.clear();
        // The test keeps the unsigned subtraction from wrapping near the start. The interval
        // itself is left out of its neighbours, so a gap does not raise the length it is measured
        // by.
        for (std::size_t j = i > reach ? i - reach : 0; j < i; ++j) neighbours.push_back(intervals[j]);
        for (std::size_t j = i + 1; j <= std::min(i + reach, intervals.size() - 1); ++j) neighbours.push_back(intervals[j]);
        const double interval = intervals[i];
        const double typical = neighbours.empty() ? interval : median(neighbours);
        if (!(typical > 0)) {  // repeated beat times: nothing to measure a gap by
            out.push_back(beats[i + 1]);
            continue;
        }
        // With intervals of 0.5 s around one of 1.0 s, the ratio is 2; at factor 1.6 the limit is
        // 0.8 s, so one beat is added halfway. The test for two parts matters for factors under
        // 1.5, where a long interval can still round to 1.
        const double parts = std::nearbyint(interval / typical);  // halves to even
        if (interval > typical * factor && parts >= 2) {
            const auto k = static_cast<int>(parts);
            for (int j = 1; j < k; ++j) out.push_back(beats[i] + j * interval / k);
        }
        // The input beat is copied, not computed, so rounding in the inserted beats cannot move it
        // and candidates equal to input beats still match in downbeats().
        out.push_back(beats[i + 1]);
    }
    return out;
}

int beatsPerBar(std::span<const int> downbeatIndices) {
    std::array<int, 8> counts{};  // by distance, 2 … 7 used
    for (std::size_t i = 0; i + 1 < downbeatIndices.size(); ++i) {
        const int distance = downbeatIndices[i + 1] - downbeatIndices[i];
        // Other distances, such as the 8 left by a missed downbeat in a metre of 4, get no vote.
        if (distance >= 2 && distance <= 7) ++counts[static_cast<std::size_t>(distance)];
    }
    int mode = 0;
    for (int distance = 2; distance <= 7; ++distance)
        if (counts[static_cast<std::size_t>(distance)] > 0 &&
            (mode == 0 || counts[static_cast<std::size_t>(distance)] > counts[static_cast<std::size_t>(mode)]))
            mode = distance;
    if (mode == 0) return 4;
    // Five distances of 2 against three of 4 give 4, since 5 is not more than 6; seven against
    // three give 2. With no 4 at all, 2 stands.
    if (mode == 2 && counts[2] <= 2 * counts[4]) return 4;
    return mode;
}

std::vector<double> downbeats(std::span<const double> beats, std::span<const double> candidates) {
    const std::size_t n = beats.size();
    if (n < 4) return {candidates.begin(), candidates.end()};

    std::vector<double> sortedCandidates(candidates.begin(), candidates.end());
    std::sort(sortedCandidates.begin(), sortedCandidates.end());
    std::vector<bool> marked(n, false);
    std::vector<int> markedIndices;
    for (std::size_t i = 0; i < n; ++i) {
        bool isMarked = false;
        // The search range is twice the marking distance, so rounding at its ends cannot hide a
        // candidate; the strict comparison in the loop decides.
        for (auto c = std::lower_bound(sortedCandidates.begin(), sortedCandidates.end(), beats[i] - 2 * kMarkDistance);
             c != sortedCandidates.end() && *c <= beats[i] + 2 * kMarkDistance && !isMarked; ++c)
            isMarked = std::abs(*c - beats[i]) < kMarkDistance;
        if (isMarked) {
            marked[i] = true;
            markedIndices.push_back(static_cast<int>(i));
        }
    }
    const int m = beatsPerBar(markedIndices);
    // States 0 … m − 1: beat s + 1 of a bar (0 the downbeat); m and m + 1: the beats of an overlong bar.
    const auto states = static_cast<std::size_t>(m + 2);
    const auto emission = [&](std::size_t beat, std::size_t state) {
        if (marked[beat]) return state == 0 ? 0.0 : kMarkedOffDownbeat;
        return state == 0 ? kUnmarkedOnDownbeat : 0.0;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();

    std::vector<double> cost(states, infinity);
    // The first beat may stand anywhere in a regular bar at no transition cost, which allows an
    // upbeat. The two overlong states start out unreachable.
    for (std::size_t s = 0; s < static_cast<std::size_t>(m); ++s) cost[s] = emission(0, s);
    std::vector<int> predecessor(n * states, -1);
    std::vector<double> next(states);
    const auto last = static_cast<std::size_t>(m - 1);
    const auto longer = static_cast<std::size_t>(m);
    for (std::size_t i = 1; i < n; ++i) {
        std::fill(next.begin(), next.end(), infinity);
        const auto consider = [&](std::size_t from, std::size_t to, double transition) {
            const double candidate = transition + cost[from] + emission(i, to);
            // The strict comparison keeps the first predecessor on equal costs, which is the
            // lowest state because j ascends.
            if (next[to] > candidate) {
                next[to] = candidate;
                predecessor[i * states + to] = static_cast<int>(from);
            }
        };
        for (std::size_t j = 0; j < states; ++j) {
            if (!std::isfinite(cost[j])) continue;
            // Any bar may be cut short for one bar change, however many beats it lacks.
            // Lengthening costs one change per extra beat: in a metre of 4, a bar of 5 costs 0.75
            // and one of 6 costs 1.5, after which it has to close.
            if (j < last) {
                consider(j, j + 1, 0.0);
                consider(j, 0, kBarChange);
            } else if (j == last) {
                consider(j, 0, 0.0);
                consider(j, longer, kBarChange);
            } else if (j == longer) {
                consider(j, 0, 0.0);
                consider(j, longer + 1, kBarChange);
            } else {
                consider(j, 0, 0.0);
            }
        }
        cost.swap(next);
    }

    // The walk may end in any state, so an unfinished last bar costs nothing.
    std::size_t state = static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    std::vector<double> result;
    for (std::size_t i = n; i-- > 0;) {
        if (state == 0) result.push_back(beats[i]);
        // Row 0 has no predecessors and is not read. On later rows the walk passes only through
        // states that were reached, so the index is not −1.
        if (i > 0) state = static_cast<std::size_t>(predecessor[i * states + state]);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace harmolade::Bars
