/*
 * Prepares both sides of the match between tab and recording, then runs the fitter around the
 * anchors. The stems become one envelope per part and one of everything; the tab's onsets are
 * regrouped under the same part names. The fit chooses its anchors, derives a tempo hint from
 * them, has the beats tracked with that hint, and lets each anchor fill its own stretch of the
 * tab. The anchors must therefore be settled and in tab order before the tempo is worked out.
 */
#include "core/alignment/SyncPointFill.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/alignment/MonoStemReader.h"
#include "core/alignment/SyncPointFitter.h"
#include "core/alignment/TabAligner.h"
#include "core/dsp/BeatTracker.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade::SyncPointFill {

namespace {

constexpr double defaultSampleRate = 44100;
constexpr double anchorLead = 8.0;  // seconds after the first note at which the automatic anchor sits
// Also stands in when the tab has no usable gap between beats, which gives a hint of 1200 beats
// per minute.
constexpr double shortestBeat = 0.05;
// A longer median beat means a broken beat list; the tracker's cost grows with the beat's length.
constexpr double longestBeat = 10.0;
constexpr double tempoScalingSpan = 10.0;  // seconds of recording between the outer anchors
// The time map holds every segment's slope within these, so two anchors' tempo ratio is too.
constexpr double slowestRatio = 0.5;
constexpr double fastestRatio = 2.0;
// Below this sample rate the recording's overall envelope is left empty.
constexpr double lowestEnvelopeRate = 100;

// Adds `samples` into `total` over the frames both have and cuts `total` to the shorter length.
void addCut(std::vector<float>& total, const std::vector<float>& samples) {
    const std::size_t n = std::min(total.size(), samples.size());
    for (std::size_t i = 0; i < n; ++i) total[i] += samples[i];
    total.resize(n);
}

// One group's stems mixed, cut to the shortest; nothing when none could be read.
std::optional<std::vector<float>> groupMix(const PartGroup& group, const StemFiles& stems, double& sampleRate) {
    // Stays empty until a first stem is read; later stems are added onto it. `sampleRate` keeps
    // the caller's value when no stem yields a frame.
    std::optional<std::vector<float>> mix;
    for (const std::string& name : group.stems) {
        const auto it = stems.find(name);
        if (it == stems.end()) continue;
        auto reader = MonoStemReader::open(it->second);
        if (!reader) continue;
        if (!mix) {
            mix = reader->read(0, reader->frameCount(), ChannelMix::sumThenScale);
            if (mix) sampleRate = reader->sampleRate();
        } else if (reader->addInto(*mix, reader->frameCount(), ChannelMix::sumThenScale, true)) {
            sampleRate = reader->sampleRate();
        }
    }
    return mix;
}

}  // namespace

double tempoHint(std::span<const double> tabBeats, const std::vector<SyncPoint>& anchors) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < tabBeats.size(); ++i)
        if (const double gap = tabBeats[i] - tabBeats[i - 1]; std::isfinite(gap)) gaps.push_back(gap);
    std::sort(gaps.begin(), gaps.end());
    // The middle of the sorted gaps, the upper one when their number is even. A few odd beats
    // hardly move it, as they would an average. A median gap of 0.5 s gives 120 beats per minute.
    const double beat = gaps.empty() ? shortestBeat : std::clamp(gaps[gaps.size() / 2], shortestBeat, longestBeat);
    double tempo = 60.0 / beat;
    if (anchors.empty()) return tempo;
    const SyncPoint& first = anchors.front();
    const SyncPoint& last = anchors.back();
    // The minimum distance also keeps the divisor below away from zero.
    if (std::fabs(last.audioTime - first.audioTime) > tempoScalingSpan) {
        // Tab seconds per recording second. Anchors 20 s apart in the tab and 25 s apart in the
        // recording give 0.8, so a tab tempo of 120 becomes a hint of 96.
        const double ratio = (last.tabTime - first.tabTime) / (last.audioTime - first.audioTime);
        if (std::isfinite(ratio)) tempo *= std::clamp(ratio, slowestRatio, fastestRatio);
    }
    return tempo;
}

std::optional<std::vector<float>> readMono(const std::filesystem::path& file, double& sampleRate) {
    auto reader = MonoStemReader::open(file);
    if (!reader) return std::nullopt;
    auto samples = reader->read(0, reader->frameCount(), ChannelMix::sumThenScale);
    if (samples) sampleRate = reader->sampleRate();
    return samples;
}

std::optional<Recording> recording(const StemFiles& stems) {
    double sampleRate = defaultSampleRate;
    Recording result;
    std::optional<std::vector<float>> total;
    for (const PartGroup& group : partGroups(hasGuitarStem(stems))) {
        auto mix = groupMix(group, stems, sampleRate);
        // A group without audio gets no flux entry, and the fitter then passes over that part's
        // onsets.
        if (!mix || mix->empty()) continue;
        // Taken before the mix is moved into the total, which would leave nothing to analyse.
        result.flux[group.part] = TabAligner::onsetEnvelope(*mix, sampleRate);
        if (!total)
            total = std::move(*mix);
        else
            addCut(*total, *mix);
    }
    if (!total || total->empty()) return std::nullopt;
    if (sampleRate >= lowestEnvelopeRate)
        result.envelope = BeatTracker::onsetEnvelope(*total, static_cast<float>(sampleRate));
    return result;
}

PartOnsets partOnsets(const PartOnsets& onsets, bool hasGuitar) {
    PartOnsets selected = groupedOnsets(onsets, hasGuitar);
    // Counted after the regrouping, so parts that were joined count together: 5 guitar and 4 keys
    // onsets make 9 under "other" and stay, though neither list would alone.
    std::erase_if(selected, [](const auto& entry) { return entry.second.size() < minimumPartOnsets; });
    return selected;
}

std::optional<std::vector<SyncPoint>> fit(const std::vector<SyncPoint>& points, std::span<const double> tabBeats,
                                          const PartOnsets& onsets, std::span<const float> envelope,
                                          const std::map<std::string, std::vector<float>>& flux, double offset) {
    std::vector<SyncPoint> anchors = pinned(points);
    // The tempo hint reads the outer anchors from the ends of this list, and the loop below takes
    // midpoints between neighbours; both need tab order.
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const SyncPoint& a, const SyncPoint& b) { return a.tabTime < b.tabTime; });

    std::optional<SyncPoint> automaticAnchor;
    if (anchors.empty()) {
        double earliest = std::numeric_limits<double>::infinity();
        bool any = false;
        for (const auto& [part, times] : onsets) {
            // The first finite time counts as the part's earliest, so the lists are expected in
            // ascending order.
            const auto firstTime = std::find_if(times.begin(), times.end(), [](double t) { return std::isfinite(t); });
            if (firstTime == times.end()) continue;
            earliest = std::min(earliest, *firstTime);
            any = true;
        }
        if (!any || tabBeats.empty()) return std::nullopt;
        // Set on a real tab beat, since the fitter counts in whole beats from the anchor. With a
        // first onset at 2.0 s the beat nearest to 10.0 s is taken.
        const double anchorTab = tabBeats[SyncPointFitter::nearestBeat(earliest + anchorLead, tabBeats)];
        // The existing points and offset say where that beat lies in the recording, so the
        // automatic fit starts from the current alignment.
        const double anchorAudio = TabTimeMap(points, offset).audioTime(anchorTab);
        if (!std::isfinite(anchorTab) || !std::isfinite(anchorAudio)) return std::nullopt;
        automaticAnchor = SyncPoint::make(anchorAudio, anchorTab, std::nullopt, true);
        anchors.push_back(*automaticAnchor);
    }

    const double tempo = tempoHint(tabBeats, anchors);
    const std::vector<double> beats = BeatTracker::beats(envelope, tempo, beatTightness);
    if (beats.size() < minimumBeats) return std::nullopt;

    std::vector<SyncPoint> result;
    // The fitter leaves out the beat its anchor sits on, so the automatic anchor is added here. It
    // stands ahead of the fitted points, and the result need not be in tab order.
    if (automaticAnchor) result.push_back(*automaticAnchor);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < anchors.size(); ++k) {
        // Neighbouring anchors share the tab at their midpoint, and the outer ones reach to its
        // ends. Anchors at 10, 30 and 50 s cover up to 20, 20 to 40, and from 40 on.
        const double from = k == 0 ? -infinity : (anchors[k - 1].tabTime + anchors[k].tabTime) / 2;
        const double through = k + 1 == anchors.size() ? infinity : (anchors[k].tabTime + anchors[k + 1].tabTime) / 2;
        const std::vector<SyncPoint> fitted =
            SyncPointFitter::fit(tabBeats, onsets, flux, beats, anchors[k].audioTime, anchors[k].tabTime, from, through,
                                 beatsBetweenPoints);
        result.insert(result.end(), fitted.begin(), fitted.end());
    }
    return result;
}

}  // namespace harmolade::SyncPointFill
