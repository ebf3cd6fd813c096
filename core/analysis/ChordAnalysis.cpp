/*
 * Runs the whole analysis of a recording, from samples to beats, downbeats, chord segments and
 * tuning. analyze() decimates the audio once, derives the beat grid from it through the beat
 * network and the Bars repairs, then computes a CQT of the same signal, which probabilities()
 * passes through the chord model, in chunks if it is long. The decoder joins the two strands. A
 * step that is stopped early still returns normally, so the token has to be asked after it and
 * before its output is used.
 */
#include "core/analysis/ChordAnalysis.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Precondition.h"
#include "core/analysis/Bars.h"
#include "core/analysis/BeatThis.h"
#include "core/chords/ChordCQT.h"
#include "core/chords/ChordVocabulary.h"
#include "core/dsp/Decimator.h"

namespace harmolade::ChordAnalysis {

namespace {

using Head = std::vector<float> ChordProbabilities::*;

// Pairs a member of ChordProbabilities with its number of values per frame, so that sizing,
// checking and copying can loop over the heads.
struct HeadShape {
    Head head;
    int classes;
};

// A head missing from this table would be neither checked nor, in a chunked run, allocated and
// copied.
constexpr std::array<HeadShape, 6> kHeads = {{
    {&ChordProbabilities::triad, ChordDecoder::kTriadClasses},
    {&ChordProbabilities::bass, ChordDecoder::kBassClasses},
    {&ChordProbabilities::seventh, ChordDecoder::kSeventhClasses},
    {&ChordProbabilities::ninth, ChordDecoder::kNinthClasses},
    {&ChordProbabilities::eleventh, ChordDecoder::kEleventhClasses},
    {&ChordProbabilities::thirteenth, ChordDecoder::kThirteenthClasses},
}};

bool hasFrames(const ChordProbabilities& heads, int frames) {
    return std::all_of(kHeads.begin(), kHeads.end(), [&](const HeadShape& shape) {
        // Exact sizes are required, because the copies in probabilities() compute their offsets
        // from frames and classes and have no bounds check.
        return (heads.*shape.head).size() == static_cast<std::size_t>(frames) * static_cast<std::size_t>(shape.classes);
    });
}

Error wrongSize() { return makeError("ChordAnalysis", "the chord model gave heads of the wrong size"); }

constexpr int kStopped = 2;

}  // namespace

Error stopped() { return makeError("ChordAnalysis", "the analysis was stopped", kStopped); }

// The domain alone is not enough, since wrongSize() uses the same one; the code tells a stop from
// a failure.
bool isStopped(const Error& error) { return error.domain == "ChordAnalysis" && error.code == kStopped; }

harmolade::Result<ChordProbabilities> probabilities(std::span<const float> cqt, int frames, ChordActivationModel& model,
                                                    std::stop_token stop) {
    constexpr auto width = static_cast<std::size_t>(ChordCQT::binCount);
    HARMOLADE_PRECONDITION(frames >= 0 && cqt.size() == static_cast<std::size_t>(frames) * width);

    // A short song goes to the model in one piece, without padding, and keeps its edges. The stop
    // token is not asked on this path.
    if (frames <= chunkFrames) {
        auto run = model.run(cqt, frames);
        if (!run) return run.error();
        if (!hasFrames(*run, frames)) return wrongSize();
        // The size check looks only at the heads, so the frame count is set here whatever the
        // model left in it.
        run->frames = frames;
        return run;
    }

    ChordProbabilities result;
    result.frames = frames;
    for (const HeadShape& shape : kHeads)
        (result.*shape.head).assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(shape.classes), 0.0F);

    // Every chunk is chunkFrames long; the last is pulled back to end at the last frame. Each keeps
    // its middle, and the pulled-back one overwrites what the one before kept where they meet.
    for (int nominalEnd = chunkFrames;; ) {
        // What has been joined so far is returned as a success, with zeros in the rest; the caller
        // tells the difference by the token.
        if (stop.stop_requested()) break;
        const int end = std::min(frames, nominalEnd);
        const int start = std::max(end - chunkFrames, 0);
        auto run = model.run(cqt.subspan(static_cast<std::size_t>(start) * width, static_cast<std::size_t>(end - start) * width),
                             end - start);
        if (!run) return run.error();
        if (!hasFrames(*run, end - start)) return wrongSize();

        // When the song ends exactly at a chunk's nominal end, that chunk is already the last and
        // no further one is run.
        const bool last = nominalEnd >= frames;
        // The song's first and last frames have no other chunk to come from, so the outer chunks
        // keep their outer borders. If, say, chunks had 100 frames, borders 10 and the advance 80,
        // a song of 150 would keep 0 to 89 from the first chunk, then 60 to 149 from one starting
        // at 50.
        const int keepFrom = end <= chunkFrames ? 0 : start + chunkBorder;
        const int keepTo = last ? frames : end - chunkBorder;
        for (const HeadShape& shape : kHeads) {
            const auto k = static_cast<std::size_t>(shape.classes);
            const std::vector<float>& from = (*run).*shape.head;
            std::vector<float>& to = result.*shape.head;
            // Heads are stored frame by frame, k values each. Source offsets count from the
            // chunk's start, target offsets from the song's.
            std::copy(from.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(keepFrom - start) * k),
                      from.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(keepTo - start) * k),
                      to.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(keepFrom) * k));
        }
        if (last) break;
        // The kept ranges meet without a gap only while chunkAdvance is at most chunkFrames − 2 ·
        // chunkBorder.
        nominalEnd = end + chunkAdvance;
    }
    return result;
}

harmolade::Result<SongAnalysis> analyze(std::span<const float> samples, BeatActivationModel& beatModel,
                                        ChordActivationModel& chordModel, std::stop_token stop) {
    // Each step ends early when asked to stop, and what it leaves is never used.
    // Both front ends read the one decimated signal.
    const std::vector<float> x22 = Decimator::decimate(samples, stop);
    if (stop.stop_requested()) return stopped();

    // Declared outside the block so that the beat times outlive it, while the spectrogram and
    // activations are freed before the CQT is computed.
    BeatThis::Result network;
    {
        const std::vector<float> spectrogram = BeatThis::logMelSpectrogram(x22, stop);
        if (stop.stop_requested()) return stopped();
        // Audio too short for a spectrogram gives 0 frames here, which leads to empty curves and
        // no beats rather than to an error.
        const auto beatFrames = static_cast<std::int64_t>(spectrogram.size() / BeatThis::melBands);
        auto activations = BeatThis::activations(spectrogram, beatFrames, beatModel, stop);
        // A model error is returned as it is, even if a stop was requested meanwhile.
        if (!activations) return activations.error();
        if (stop.stop_requested()) return stopped();
        network = BeatThis::result(activations->beat, activations->downbeat);
    }
    // Gaps are filled before the metre is read, because bars are counted in beats: one missed beat
    // would make a bar of 4 look like 3.
    std::vector<double> beats = Bars::fillGaps(network.beats, gapFillWindow, gapFillFactor);
    // The network's downbeats are copies of its beats, and fillGaps keeps those unchanged, so they
    // can be matched again in the filled grid.
    std::vector<double> downbeats = Bars::downbeats(beats, network.downbeats);

    const ChordCQT::Result cqt = ChordCQT::compute(x22, std::nullopt, stop);
    if (stop.stop_requested()) return stopped();
    auto heads = probabilities(cqt.values, cqt.frames, chordModel, stop);
    if (!heads) return heads.error();
    // Needed although heads holds a value: a stopped chunked run is a success with zeros in it.
    if (stop.stop_requested()) return stopped();

    // With fewer than two beats the decoder runs without beat guidance.
    std::vector<ChordDecoder::Beat> beatList;
    if (beats.size() >= 2) {
        const std::vector<int> positions = ChordDecoder::beatPositions(beats, downbeats);
        beatList.reserve(beats.size());
        // positions is read by the index of the beat, so it has to run parallel to beats.
        for (std::size_t i = 0; i < beats.size(); ++i) beatList.push_back({beats[i], positions[i]});
    }
    std::vector<ChordDecoder::Segment> segments = ChordDecoder::decode(*heads, beatList, chordHop);
    // The vectors are moved only here, after beatPositions and the beat list have read them.
    return SongAnalysis(std::move(beats), std::move(downbeats), std::move(segments), cqt.tuning);
}

}  // namespace harmolade::ChordAnalysis
