#include "core/chords/ChordDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/Precondition.h"

namespace harmolade::ChordDecoder {

namespace {

constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// Change penalties by frame class, in units of summed natural-log scores.
constexpr std::array<float, 5> kChangePenalty = {0.0F, 30.0F, 15.0F, 45.0F, 100.0F};

constexpr std::array<int, 6> kHeadSizes = {kTriadClasses,  kBassClasses,     kSeventhClasses,
                                           kNinthClasses, kEleventhClasses, kThirteenthClasses};
constexpr int kLogClasses =
    kTriadClasses + kBassClasses + kSeventhClasses + kNinthClasses + kEleventhClasses + kThirteenthClasses;

// A value that is not a probability (NaN, negative, infinite) is as impossible as 0; without this a
// NaN would slip through every comparison of the Viterbi pass and decide the path arbitrarily.
float logProbability(float p) { return std::isfinite(p) && p > 0 ? std::log(p) : kMinusInfinity; }

// Where each entry's head classes sit in one frame's row of log probabilities (all six heads side by
// side); −1 for an extension head the entry does not score.
struct ScoringTable {
    std::vector<std::array<int, 6>> offsets;
};

ScoringTable scoringTable() {
    const std::vector<VocabularyEntry>& entries = vocabulary();
    ScoringTable table;
    table.offsets.reserve(entries.size());
    for (const VocabularyEntry& entry : entries) {
        std::array<int, 6> offsets{};
        int headStart = 0;
        for (std::size_t head = 0; head < 6; ++head) {
            // The bass head is always scored: pitch class −1 is its no-chord class 0.
            const int cls = head == 1 ? entry.classes[head] + 1 : entry.classes[head];
            offsets[head] = cls < 0 ? -1 : headStart + cls;
            headStart += kHeadSizes[head];
        }
        table.offsets.push_back(offsets);
    }
    return table;
}

const ScoringTable& sharedScoringTable() {
    static const ScoringTable table = scoringTable();
    return table;
}

struct Emissions {
    const ChordProbabilities& probabilities;
    std::array<float, kLogClasses> logs{};

    // E(t, v) for every entry, summed in 32-bit floats in head order.
    void compute(std::size_t frame, const ScoringTable& table, std::vector<float>& out) {
        const std::array<const std::vector<float>*, 6> heads = {
            &probabilities.triad, &probabilities.bass,     &probabilities.seventh,
            &probabilities.ninth, &probabilities.eleventh, &probabilities.thirteenth};
        std::size_t at = 0;
        for (std::size_t head = 0; head < 6; ++head) {
            const auto size = static_cast<std::size_t>(kHeadSizes[head]);
            const float* row = heads[head]->data() + frame * size;
            for (std::size_t c = 0; c < size; ++c) logs[at++] = logProbability(row[c]);
        }
        for (std::size_t v = 0; v < table.offsets.size(); ++v) {
            const std::array<int, 6>& o = table.offsets[v];
            float e = logs[static_cast<std::size_t>(o[0])] + logs[static_cast<std::size_t>(o[1])];
            for (std::size_t head = 2; head < 6; ++head)
                if (o[head] >= 0) e += logs[static_cast<std::size_t>(o[head])];
            out[v] = e;
        }
    }
};

void requireHeadSize(const std::vector<float>& head, std::size_t frames, int classes) {
    HARMOLADE_PRECONDITION(head.size() == frames * static_cast<std::size_t>(classes));
}

}  // namespace

std::size_t argmax(std::span<const float> values) {
    HARMOLADE_PRECONDITION(!values.empty());
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[best]) best = i;
    return best;
}

std::vector<int> beatPositions(std::span<const double> beats, std::span<const double> downbeats) {
    const std::size_t n = beats.size();
    std::vector<int> positions(n);
    if (n == 0) return positions;

    std::vector<double> sortedDownbeats;
    sortedDownbeats.reserve(downbeats.size());
    for (double d : downbeats)
        if (std::isfinite(d)) sortedDownbeats.push_back(d);
    std::sort(sortedDownbeats.begin(), sortedDownbeats.end());
    // Every downbeat from the first at or after beat − 1e-4 up to beat + 1e-4 is tried: the first one
    // may miss by rounding while a later one lies within.
    auto isDownbeat = [&](double beat) {
        for (auto it = std::lower_bound(sortedDownbeats.begin(), sortedDownbeats.end(), beat - 1e-4);
             it != sortedDownbeats.end() && *it <= beat + 1e-4; ++it)
            if (std::fabs(*it - beat) < 1e-4) return true;
        return false;
    };

    std::vector<bool> downbeat(n);
    std::vector<int> downbeatIndices;
    for (std::size_t i = 0; i < n; ++i) {
        downbeat[i] = isDownbeat(beats[i]);
        if (downbeat[i]) downbeatIndices.push_back(static_cast<int>(i));
    }

    int barLength = 4;
    if (downbeatIndices.size() >= 2) {
        std::vector<int> gaps;
        for (std::size_t k = 0; k + 1 < downbeatIndices.size(); ++k)
            gaps.push_back(downbeatIndices[k + 1] - downbeatIndices[k]);
        std::sort(gaps.begin(), gaps.end());
        const std::size_t middle = gaps.size() / 2;
        const int median = gaps.size() % 2 == 1 ? gaps[middle] : (gaps[middle - 1] + gaps[middle]) / 2;
        barLength = std::max(1, median);
    }
    const int firstDownbeat = downbeatIndices.empty() ? 0 : downbeatIndices.front();

    // Beats before the first downbeat count up to it: with 4 beats a bar and the downbeat on beat 3,
    // they are 2, 3, 4.
    positions[0] = downbeat[0] ? 1 : ((-firstDownbeat) % barLength + barLength) % barLength + 1;
    for (std::size_t i = 1; i < n; ++i) positions[i] = downbeat[i] ? 1 : positions[i - 1] % barLength + 1;
    return positions;
}

std::vector<std::uint8_t> frameClasses(int frameCount, std::span<const Beat> beats, double hop) {
    HARMOLADE_PRECONDITION(frameCount >= 0);
    const auto frames = static_cast<std::size_t>(frameCount);
    std::vector<std::uint8_t> classes(frames, noBeatInfo);
    if (beats.size() < 2) return classes;

    struct KeptBeat {
        std::size_t frame;
        int position;
    };
    std::vector<KeptBeat> kept;
    kept.reserve(beats.size());
    for (const Beat& beat : beats) {
        // Nearest frame, halves to even (the default rounding mode); beats off the frames are ignored.
        const double frame = std::nearbyint(beat.time / hop);
        if (frame >= 0 && frame <= static_cast<double>(frameCount - 1))
            kept.push_back({static_cast<std::size_t>(frame), beat.position});
    }
    if (kept.empty()) return classes;

    for (std::size_t k = 0; k + 1 < kept.size(); ++k)
        for (std::size_t f = kept[k].frame + 1; f < kept[k + 1].frame; ++f) classes[f] = insideBeat;

    int largestPosition = kept.front().position;
    for (const KeptBeat& beat : kept) largestPosition = std::max(largestPosition, beat.position);
    // Later rules win where two beats share a frame.
    for (const KeptBeat& beat : kept) classes[beat.frame] = otherBeat;
    for (const KeptBeat& beat : kept)
        if (beat.position == 1) classes[beat.frame] = barStart;
    if (largestPosition % 2 == 0)
        for (const KeptBeat& beat : kept)
            if (beat.position == largestPosition / 2 + 1) classes[beat.frame] = middleOfBar;
    return classes;
}

std::vector<Segment> decode(const ChordProbabilities& probabilities, std::span<const Beat> beats, double hop) {
    if (probabilities.frames < 1) return {};
    HARMOLADE_PRECONDITION(std::isfinite(hop) && hop > 0);
    const auto frames = static_cast<std::size_t>(probabilities.frames);
    requireHeadSize(probabilities.triad, frames, kTriadClasses);
    requireHeadSize(probabilities.bass, frames, kBassClasses);
    requireHeadSize(probabilities.seventh, frames, kSeventhClasses);
    requireHeadSize(probabilities.ninth, frames, kNinthClasses);
    requireHeadSize(probabilities.eleventh, frames, kEleventhClasses);
    requireHeadSize(probabilities.thirteenth, frames, kThirteenthClasses);

    const std::vector<VocabularyEntry>& entries = vocabulary();
    const ScoringTable& table = sharedScoringTable();
    const std::size_t size = entries.size();
    const std::vector<std::uint8_t> classes = frameClasses(probabilities.frames, beats, hop);

    Emissions emissions{probabilities};
    std::vector<float> emission(size);
    std::vector<float> score(size, kMinusInfinity);
    // Entry indices fit 16 bits (301 entries); row 0 is never read.
    std::vector<std::int16_t> back(frames * size, -1);

    // Every path starts with "N".
    emissions.compute(0, table, emission);
    score[0] = emission[0];
    std::size_t best = 0;

    for (std::size_t t = 1; t < frames; ++t) {
        emissions.compute(t, table, emission);
        std::int16_t* backRow = back.data() + t * size;
        if (classes[t] == insideBeat) {
            for (std::size_t v = 0; v < size; ++v) {
                score[v] += emission[v];
                backRow[v] = static_cast<std::int16_t>(v);
            }
        } else {
            // A change competes only with the best previous entry, so a frame costs O(vocabulary).
            const float change = score[best] - kChangePenalty[classes[t]];
            for (std::size_t v = 0; v < size; ++v) {
                if (score[v] > change) {
                    score[v] += emission[v];
                    backRow[v] = static_cast<std::int16_t>(v);
                } else {  // on equality the change wins
                    score[v] = change + emission[v];
                    backRow[v] = static_cast<std::int16_t>(best);
                }
            }
        }
        best = argmax(score);
    }

    std::vector<std::size_t> path(frames);
    path[frames - 1] = argmax(score);
    for (std::size_t t = frames - 1; t > 0; --t)
        path[t - 1] = static_cast<std::size_t>(back[t * size + path[t]]);

    std::vector<Segment> segments;
    std::size_t runStart = 0;
    for (std::size_t t = 1; t <= frames; ++t) {
        if (t < frames && path[t] == path[runStart]) continue;
        segments.push_back({static_cast<double>(runStart) * hop, static_cast<double>(t) * hop,
                            entries[path[runStart]].label});
        runStart = t;
    }
    return segments;
}

}  // namespace harmolade::ChordDecoder
