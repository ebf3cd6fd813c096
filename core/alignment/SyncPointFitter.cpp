/*
 * Places sync points at regular beat steps around one anchor. The anchor ties a tab beat to a
 * tracked beat of the recording, and from there both grids are counted in step, which gives a
 * predicted time for each chosen tab beat. A short search around the prediction then picks the
 * time at which the parts' onsets fall on the strongest envelope values. Last, single points that
 * stick out from their neighbours are pulled back into line, which relies on the points being in
 * beat order.
 */
#include "core/alignment/SyncPointFitter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/Precondition.h"

namespace harmolade::SyncPointFitter {

namespace {

// Smallest divisor for a beat gap in seconds, so that two beats at the same time do not divide by
// zero.
constexpr double minimumGap = 1e-6;
constexpr double minimumTabBeat = 0.001;
constexpr double defaultInterval = 0.5;
constexpr int intervalReach = 4;         // gaps on each side of the nearest beat
constexpr double searchFraction = 0.25;  // of the local beat, on each side of the prediction
// The envelopes are read at this many values per second, and the search moves in steps of the same
// size, 10 ms.
constexpr int framesPerSecond = 100;
// Scores this close count as equal, so that float rounding does not decide between candidates.
constexpr double nearTie = 1e-9;
// Seconds by which a point must miss all three estimates in repairOutliers before it is moved.
constexpr double repairTolerance = 0.06;
// Beyond this many 10 ms steps a search radius means a broken beat list, not music.
constexpr double largestRadius = 1e9;

// NaN sorts last, so sorting stays a strict weak ordering whatever the list holds.
bool ascendingNanLast(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// Equal neighbours are allowed. One NaN or infinity is enough to fail, because bisection over such
// a list could miss the right place.
bool ascendingAndFinite(std::span<const double> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) return false;
        if (i > 0 && values[i] < values[i - 1]) return false;
    }
    return true;
}

// A beat that is not a number is never nearest while another beat is.
std::size_t nearestByScan(double time, std::span<const double> beats) {
    // An empty list also gives 0, so a caller that indexes with the result must check for beats
    // first.
    std::size_t best = 0;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const double distance = std::fabs(beats[i] - time);
        // Comparisons with NaN are false, so a NaN in the leading place would stay there without
        // the second test. The strict comparison keeps the lowest index on a tie.
        if (distance < std::fabs(beats[best] - time) || (std::isnan(beats[best]) && !std::isnan(beats[i]))) best = i;
    }
    return best;
}

// A beat grid that answers nearest-beat questions by bisection when it is ascending, with the same
// answers as the scan (the lowest index among equally near beats), so that a fit costs no more than
// linear time in the song's length.
class Grid {
public:
    // The order is checked once per grid, in linear time. fit() therefore keeps one grid for all
    // its lookups.
    explicit Grid(std::span<const double> beats) : beats_(beats), ascending_(ascendingAndFinite(beats)) {}

    std::size_t nearest(double time) const {
        if (!ascending_ || beats_.empty() || std::isnan(time)) return nearestByScan(time, beats_);
        // The nearest beat is either the first one not before `time` or the one just ahead of it.
        const auto above = std::lower_bound(beats_.begin(), beats_.end(), time);
        if (above == beats_.begin()) return 0;
        const double below = *(above - 1);
        // A tie goes to the earlier beat, and the second bisection finds the first of several
        // equal ones. For beats 1, 1, 2 and time 1.5 the answer is index 0, as the scan would
        // give.
        if (above == beats_.end() || std::fabs(below - time) <= std::fabs(*above - time))
            return static_cast<std::size_t>(std::lower_bound(beats_.begin(), above, below) - beats_.begin());
        return static_cast<std::size_t>(above - beats_.begin());
    }

    double localInterval(double time) const {
        if (beats_.size() < 2) return defaultInterval;
        const std::size_t i = nearest(time);
        // Up to four gaps on each side, fewer near the ends. Around beat 10 of a long list these
        // are the gaps from beat 6 to beat 14, eight in all, and the fifth smallest is returned.
        // One missed or doubled beat thus hardly changes the interval.
        const std::size_t first = i >= intervalReach ? i - intervalReach : 0;
        const std::size_t end = std::min(i + intervalReach, beats_.size() - 1);
        std::vector<double> gaps;
        for (std::size_t k = first; k < end; ++k) gaps.push_back(beats_[k + 1] - beats_[k]);
        if (gaps.empty()) return defaultInterval;
        std::sort(gaps.begin(), gaps.end(), ascendingNanLast);
        return gaps[gaps.size() / 2];
    }

    std::span<const double> beats() const { return beats_; }

private:
    std::span<const double> beats_;
    bool ascending_;
};

// One part's onsets, ordered for finding those inside a tab-time window quickly while still summing
// them in the order the caller gave.
class PartWindows {
public:
    PartWindows(const std::vector<double>& onsets, const std::vector<float>& flux)
        : flux_(flux), inOrder_(ascendingAndFinite(onsets)) {
        // The original index is stored beside the time so that within() can restore the caller's
        // order after the sort.
        for (std::size_t i = 0; i < onsets.size(); ++i)
            if (std::isfinite(onsets[i])) byTime_.push_back({onsets[i], i});
        if (!inOrder_)
            std::stable_sort(byTime_.begin(), byTime_.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    }

    // The onsets P with from ≤ P < to, in the caller's order.
    std::vector<double> within(double from, double to) const {
        const auto first = std::lower_bound(byTime_.begin(), byTime_.end(), from,
                                            [](const Entry& e, double t) { return e.time < t; });
        // Both ends are found by bisection, so the cost depends on the onsets in the window and
        // hardly on the length of the song.
        const auto last = std::lower_bound(first, byTime_.end(), to, [](const Entry& e, double t) { return e.time < t; });
        std::vector<Entry> hits(first, last);
        if (!inOrder_) std::sort(hits.begin(), hits.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
        std::vector<double> times;
        times.reserve(hits.size());
        for (const Entry& e : hits) times.push_back(e.time);
        return times;
    }

    const std::vector<float>& flux() const { return flux_; }

private:
    struct Entry {
        double time;
        std::size_t index;
    };
    // A reference, so the caller's envelope must outlive this object.
    const std::vector<float>& flux_;
    bool inOrder_;
    std::vector<Entry> byTime_;
};

// The mean envelope value at the onsets, each placed at `candidate` + its distance from the beat
// (already in recording seconds); absent when none lands inside the envelope.
std::optional<double> meanAt(const std::vector<float>& flux, std::span<const double> distances, double candidate) {
    double sum = 0;
    int count = 0;
    for (const double distance : distances) {
        // An onset 0.25 s after the beat, tried with the beat at 12.30 s, reads frame 1255.
        const double frame = std::round((distance + candidate) * framesPerSecond);
        // Tested while still a floating-point number, because converting NaN or an out-of-range
        // value to an index is undefined.
        if (!(frame >= 0 && frame < static_cast<double>(flux.size()))) continue;
        sum += flux[static_cast<std::size_t>(frame)];
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

// The recording time near `prediction` at which the parts' envelopes best match the onsets around
// tab time `tabTime`; near-ties go to the candidate nearest the prediction.
double bestTime(const std::vector<PartWindows>& parts, std::span<const double> tabBeats, std::size_t beat,
                double prediction, double local) {
    const double tabTime = tabBeats[beat];
    // The last beat has no following gap and borrows the one before it, so the grid needs at least
    // two beats; fit() checks this.
    const double tabGap = beat + 1 < tabBeats.size() ? tabBeats[beat + 1] - tabTime : tabTime - tabBeats[beat - 1];
    const double span = std::max(minimumTabBeat, tabGap);
    // Stretches tab distances to the recording's tempo. With a tab beat of 0.5 s and a local beat
    // of 0.6 s the scale is 1.2, and an onset 0.25 s after the beat is looked for 0.3 s after it.
    const double scale = local / span;
    // A local beat of 0.5 s gives 12.5 steps, rounded to 13, so 27 candidates from 0.13 s before
    // the prediction to 0.13 s after it.
    const auto radius = static_cast<std::int64_t>(std::round(local * searchFraction * framesPerSecond));

    std::vector<std::vector<double>> distances;
    distances.reserve(parts.size());
    for (const PartWindows& part : parts) {
        // Onsets up to two beats away on either side take part. Their distances do not depend on
        // the candidate, so they are worked out once, ahead of the search.
        std::vector<double> near = part.within(tabTime - 2 * span, tabTime + 2 * span);
        for (double& p : near) p = (p - tabTime) * scale;
        distances.push_back(std::move(near));
    }

    // The first candidate beats minus infinity, whatever its score. When no part has an onset to
    // score, all candidates tie at 0 and the prediction itself is returned.
    double best = -std::numeric_limits<double>::infinity();
    double chosen = prediction;
    for (std::int64_t k = -radius; k <= radius; ++k) {
        const double candidate = static_cast<double>(k) / framesPerSecond + prediction;
        double score = 0;
        // Adding the parts' means, not their sums, keeps a part with many notes from outweighing
        // one with few.
        for (std::size_t p = 0; p < parts.size(); ++p)
            if (const auto mean = meanAt(parts[p].flux(), distances[p], candidate)) score += *mean;
        if (score - best > nearTie ||
            (std::fabs(score - best) <= nearTie && std::fabs(candidate - prediction) < std::fabs(chosen - prediction))) {
            best = score;
            chosen = candidate;
        }
    }
    return chosen;
}

}  // namespace

// A fractional beat index that runs on past both ends of the grid. For beats at 10, 10.5 and 11 s,
// time 10.75 gives 1.5, time 9.75 gives -0.5 and time 11.25 gives 2.5.
double beatPosition(double time, std::span<const double> beats) {
    if (beats.size() < 2) return 0;
    if (time <= beats[0]) return (time - beats[0]) / std::max(minimumGap, beats[1] - beats[0]);
    for (std::size_t k = 1; k < beats.size(); ++k)
        if (beats[k] >= time)
            return static_cast<double>(k - 1) + (time - beats[k - 1]) / std::max(minimumGap, beats[k] - beats[k - 1]);
    // Beyond the last beat the final gap is carried on.
    const std::size_t last = beats.size() - 1;
    return static_cast<double>(last) + (time - beats[last]) / std::max(minimumGap, beats[last] - beats[last - 1]);
}

std::size_t nearestBeat(double time, std::span<const double> beats) { return Grid(beats).nearest(time); }

double localBeatInterval(std::span<const double> beats, double time) { return Grid(beats).localInterval(time); }

std::vector<SyncPoint> repairOutliers(std::vector<SyncPoint> points, double tolerance) {
    if (points.size() < 5) return points;
    std::vector<double> r(points.size());
    // The offset between tab and recording at each point. It is taken before any repair, so moving
    // one point does not affect how the next is judged.
    for (std::size_t i = 0; i < points.size(); ++i) r[i] = points[i].tabTime - points[i].audioTime;
    // Two neighbours are needed on each side, so the first two and the last two points stay as
    // they are.
    for (std::size_t c = 2; c + 2 < points.size(); ++c) {
        const double r0 = r[c - 2], r1 = r[c - 1], r2 = r[c], r3 = r[c + 1], r4 = r[c + 2];
        const double neighbours = (r1 + r3) / 2;
        // Compared with the line through the two points before, the line through the two after,
        // and the mean of the direct neighbours. Offsets 0, 0, 0.2, 0, 0 fail all three and the
        // middle one becomes 0. A lasting change such as 0, 0, 0.2, 0.2, 0.2 fits the line from
        // the right and is kept.
        if (std::fabs(r2 - (2 * r1 - r0)) > tolerance && std::fabs(r2 - (2 * r3 - r4)) > tolerance &&
            std::fabs(r2 - neighbours) > tolerance)
            points[c].audioTime = points[c].tabTime - neighbours;
    }
    return points;
}

std::vector<SyncPoint> fit(std::span<const double> tabBeats, const PartOnsets& onsets, const PartEnvelopes& flux,
                           std::span<const double> audioBeats, double anchorAudio, double anchorTab,
                           double tabFrom, double tabThrough, int every) {
    // `every` is the divisor and the step of the loop below; zero would divide by zero.
    HARMOLADE_PRECONDITION(every > 0);
    if (tabBeats.size() < 2 || audioBeats.size() < 5) return {};
    const Grid audio(audioBeats);

    const double position = beatPosition(anchorTab, tabBeats);
    // Keeps the rounded position well inside the integer range before it is converted.
    if (!std::isfinite(position) || std::fabs(position) > 1e15) return {};
    // May be negative or past the last tab beat when the anchor lies outside the grid.
    const auto anchorBeat = static_cast<std::int64_t>(std::round(position));
    const double anchorInterval = audio.localInterval(anchorAudio);
    // Shifts the anchor to the whole beat nearest to it. At position 8.25 with a beat of 0.5 s and
    // an anchor at 20.0 s, beat 8 falls at 19.875 s.
    const double anchorBeatAudio = anchorAudio - (position - static_cast<double>(anchorBeat)) * anchorInterval;
    const std::size_t nearestAudio = audio.nearest(anchorBeatAudio);
    // How far the tab's beat lies from the tracked one, as a share of a beat: 19.875 s against a
    // tracked beat at 19.850 s is 0.05. As a share it can follow tempo changes.
    const double phase = (anchorBeatAudio - audioBeats[nearestAudio]) / std::max(minimumGap, anchorInterval);

    std::vector<PartWindows> parts;
    // Onsets without an envelope of the same name cannot be scored and are left out.
    for (const auto& [name, times] : onsets)
        if (const auto it = flux.find(name); it != flux.end()) parts.emplace_back(times, it->second);

    const auto tabCount = static_cast<std::int64_t>(tabBeats.size());
    const auto audioCount = static_cast<std::int64_t>(audioBeats.size());
    std::vector<SyncPoint> points;
    // Starts at the lowest index that is a whole number of steps from the anchor; the second
    // remainder makes a negative one positive. With steps of 4, anchor beat 10 gives 2, 6, 10 and
    // so on, and anchor beat -3 starts at 1.
    for (std::int64_t i = ((anchorBeat % every) + every) % every; i < tabCount; i += every) {
        if (i == anchorBeat) continue;
        // Both grids are counted beat for beat from the anchor. If tab beat 10 belongs to tracked
        // beat 13, tab beat 14 belongs to tracked beat 17.
        const std::int64_t j = static_cast<std::int64_t>(nearestAudio) + (i - anchorBeat);
        const double tabTime = tabBeats[static_cast<std::size_t>(i)];
        if (!(tabFrom <= tabTime && tabTime <= tabThrough) || j < 0 || j >= audioCount) continue;
        if (!std::isfinite(tabTime)) continue;

        const double beatAudio = audioBeats[static_cast<std::size_t>(j)];
        // The anchor's phase applied at the local tempo: 0.05 of a 0.6 s beat moves the prediction
        // 0.03 s after the tracked beat.
        const double prediction = beatAudio + audio.localInterval(beatAudio) * phase;
        if (!std::isfinite(prediction)) continue;
        const double interval = audio.localInterval(prediction);
        // Bounds the number of candidates and the integer conversion in bestTime; the negated form
        // also skips an interval that is NaN.
        if (!(std::fabs(interval * searchFraction * framesPerSecond) <= largestRadius)) continue;

        const double chosen = bestTime(parts, tabBeats, static_cast<std::size_t>(i), prediction, interval);
        points.push_back(SyncPoint::make(chosen, tabTime, std::nullopt, true));
    }
    // The repair compares list neighbours, so it runs once the whole stretch is fitted, and a
    // stretch with fewer than five points comes back unchanged.
    return repairOutliers(std::move(points), repairTolerance);
}

}  // namespace harmolade::SyncPointFitter
