/*
 * Turns a tapped time into the start of a nearby note, and gathers the audio for the automatic
 * line-up. For a tap, a few seconds of the weighted stems become onset envelopes that are added
 * into one mix; its peaks are scored, and the best one replaces the tap, with a plain
 * reaction-time estimate when none qualifies. For the line-up, stems are mixed part by part,
 * paired with that part's onsets and handed to TabAligner::align. A stem that is absent or can't
 * be opened is skipped in both paths rather than ending the call.
 */
#include "core/alignment/SyncSnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/alignment/MonoStemReader.h"

namespace harmolade::SyncSnapper {

namespace {

constexpr double defaultSampleRate = 44100;
constexpr double reaction = 0.25;       // seconds, scaled by the window
constexpr double readBefore = 4.0;
constexpr double readAfter = 1.5;
constexpr float peakFloor = 1.0F;
// Higher than peakFloor, so a peak of strength 1.2 is still listed in Snap::onsets but the tap
// can't move onto it.
constexpr float candidateFloor = 1.5F;
constexpr std::size_t peakSpacing = 12;  // frames: 120 ms
constexpr double earliestCandidate = 0.9;  // seconds before the tap, scaled by the window
constexpr double latestCandidate = 0.02;   // seconds before the tap
constexpr double strongest = 4.0;
constexpr double distanceScale = 0.12;
constexpr double framesPerSecond = TabAligner::envelopeFramesPerSecond;

struct Weighted {
    const char* stem;
    float weight;
};

std::vector<Weighted> stemWeights(bool hasGuitar) {
    if (hasGuitar) return {{"guitar", 1.0F}, {"drums", 0.5F}, {"bass", 0.5F}, {"other", 0.5F}};
    return {{"other", 1.0F}, {"drums", 0.5F}, {"bass", 0.5F}};
}

// A frame position for a time at `rate`, or nothing when it is not a usable frame number.
std::optional<std::int64_t> frameAt(double seconds, double rate) {
    const double frame = std::trunc(seconds * rate);
    // The negated test also turns away NaN, which fails both comparisons; 9e18 lies below the
    // largest int64 value, so the cast is defined.
    if (!(frame >= 0 && frame < 9e18)) return std::nullopt;
    return static_cast<std::int64_t>(frame);
}

}  // namespace

double expectedOnset(double time, float window) { return std::max(0.0, time - reaction * window); }

std::vector<std::size_t> peakFrames(std::span<const float> mix) {
    std::vector<std::size_t> peaks;
    for (std::size_t i = 1; i + 1 < mix.size(); ++i) {
        const float x = mix[i];
        // With >= on the left and > on the right, a run of equal values yields a single peak at
        // its last frame.
        if (!(x > peakFloor && x >= mix[i - 1] && x > mix[i + 1])) continue;
        // Distance is measured from the last peak kept, which may itself have moved. Peaks at
        // frames 10 (2.0), 20 (3.0) and 30 (2.5) leave only 20: it replaces 10, and 30 is then too
        // close and smaller.
        if (!peaks.empty() && i - peaks.back() < peakSpacing) {
            if (x > mix[peaks.back()]) peaks.back() = i;
        } else {
            peaks.push_back(i);
        }
    }
    return peaks;
}

std::optional<double> chooseOnset(std::span<const Peak> peaks, double time, float window) {
    const double expected = expectedOnset(time, window);
    std::optional<double> chosen;
    double bestScore = 0;
    for (const Peak& peak : peaks) {
        if (!(peak.strength > candidateFloor)) continue;
        // Only the early limit follows the window: for a tap at 10 s and window 0.5, candidates
        // lie between 9.55 and 9.98 s.
        if (!(time - earliestCandidate * window < peak.time && peak.time < time - latestCandidate)) continue;
        // Each 0.12 s away from the expected onset adds 1 to the divisor. For a tap at 10 s and
        // window 1, a peak of 2 at 9.75 s scores 2, while one of 5 at 9.51 s is capped to 4 and
        // scores 4 / 3, so nearness wins.
        const double score =
            std::min(strongest, static_cast<double>(peak.strength)) / (std::fabs(peak.time - expected) / distanceScale + 1);
        if (!chosen || score > bestScore) {
            bestScore = score;
            chosen = peak.time;
        }
    }
    return chosen;
}

Snap snapOnMix(std::span<const float> mix, double start, double time, float window) {
    std::vector<Peak> peaks;
    Snap snap;
    for (const std::size_t i : peakFrames(mix)) {
        // Frames count from the start of the mix: frame 250 of a mix starting at 6 s is 8.5 s in
        // the recording.
        peaks.push_back({start + static_cast<double>(i) / framesPerSecond, mix[i]});
        snap.onsets.push_back(peaks.back().time);
    }
    snap.time = chooseOnset(peaks, time, window).value_or(expectedOnset(time, window));
    return snap;
}

Snap snapOnStems(const StemFiles& stems, double time, float window) {
    // Cut at 0 near the beginning of the recording. The same value goes to snapOnMix, so frame
    // numbers still map to the right times.
    const double start = std::max(0.0, time - readBefore);
    const double end = time + readAfter;
    std::optional<std::vector<float>> mixed;
    for (const Weighted& w : stemWeights(hasGuitarStem(stems))) {
        const auto it = stems.find(w.stem);
        if (it == stems.end()) continue;
        double rate = defaultSampleRate;
        const auto samples = readMono(it->second, start, end, rate);
        if (!samples) continue;
        // Each stem at its own rate, so that frames stay 10 ms apart whatever the file's rate.
        const std::vector<float> envelope = TabAligner::onsetEnvelope(*samples, rate);
        // The first stem read fixes the length of the mix; a later one adds only over the frames
        // both have.
        if (!mixed) mixed.emplace(envelope.size(), 0.0F);
        const std::size_t n = std::min(mixed->size(), envelope.size());
        for (std::size_t i = 0; i < n; ++i) (*mixed)[i] += w.weight * envelope[i];
    }
    if (!mixed) return Snap{expectedOnset(time, window), {}};
    return snapOnMix(*mixed, start, time, window);
}

std::optional<TabAligner::Result> lineUp(const StemFiles& stems, const PartOnsets& onsets) {
    double sampleRate = defaultSampleRate;
    const bool guitar = hasGuitarStem(stems);
    const PartOnsets grouped = groupedOnsets(onsets, guitar);
    TabAligner::PartOnsets pairedOnsets;
    TabAligner::PartAudio pairedAudio;
    for (const PartGroup& group : partGroups(guitar)) {
        const auto list = grouped.find(group.part);
        // A part enters both maps or neither. If none can be paired, align receives empty maps and
        // returns nothing.
        if (list == grouped.end()) continue;
        auto audio = mix(group.stems, stems, sampleRate, lineUpSeconds);
        if (!audio) continue;
        pairedOnsets[group.part] = list->second;
        pairedAudio[group.part] = std::move(*audio);
    }
    return TabAligner::align(pairedOnsets, pairedAudio, sampleRate, lineUpSpan, lineUpMinOffset, lineUpMaxOffset);
}

std::optional<std::vector<float>> mix(const std::vector<std::string>& names, const StemFiles& stems,
                                      double& sampleRate, double seconds) {
    std::optional<std::vector<float>> result;
    for (const std::string& name : names) {
        const auto it = stems.find(name);
        if (it == stems.end()) continue;
        if (!result) {
            // A failed read leaves `result` empty, so the next name is tried as the base that
            // later stems are added to.
            result = readMono(it->second, seconds, sampleRate);
            continue;
        }
        auto reader = MonoStemReader::open(it->second);
        if (!reader) continue;
        sampleRate = reader->sampleRate();
        if (const auto frames = frameAt(seconds, reader->sampleRate()))
            reader->addInto(*result, *frames, ChannelMix::sumThenScale, false);
    }
    return result;
}

std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double seconds, double& sampleRate) {
    auto reader = MonoStemReader::open(file);
    if (!reader) return std::nullopt;
    // Written as soon as the file opens, so the caller's rate changes even if the length is then
    // rejected.
    sampleRate = reader->sampleRate();
    const auto wanted = frameAt(seconds, reader->sampleRate());
    if (!wanted) return std::nullopt;
    return reader->read(0, std::min(reader->frameCount(), *wanted), ChannelMix::sumThenScale);
}

std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double from, double to,
                                           double& sampleRate) {
    auto reader = MonoStemReader::open(file);
    if (!reader) return std::nullopt;
    sampleRate = reader->sampleRate();
    const auto first = frameAt(from, reader->sampleRate());
    const auto length = frameAt(to - from, reader->sampleRate());
    if (!first || !length) return std::nullopt;
    // Cuts the stretch at the end of the file: from 8 to 13.5 s of a 10 s file at 44100 Hz, 88200
    // frames remain of the 242550 wanted. A stretch starting past the end gives a count below 1
    // and no result.
    const std::int64_t count = std::min(reader->frameCount() - *first, *length);
    if (count < 1) return std::nullopt;
    return reader->read(*first, count, ChannelMix::sumOfScaled);
}

}  // namespace harmolade::SyncSnapper
