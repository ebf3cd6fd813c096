#pragma once
// The whole analysis of one recording: beats and downbeats from the beat network, repaired; the
// tuning and the constant-Q frames; chord probabilities from the chord network; and the chords
// decoded under the beats' guidance. Runs synchronously on the calling thread and keeps no state.

#include <span>
#include <stop_token>

#include "core/Result.h"
#include "core/analysis/SongAnalysis.h"
#include "core/chords/ChordDecoder.h"
#include "core/networks/BeatActivationModel.h"
#include "core/networks/ChordActivationModel.h"

namespace harmolade::ChordAnalysis {

inline constexpr int gapFillWindow = 8;
inline constexpr double gapFillFactor = 1.6;
inline constexpr double chordHop = 512.0 / 22050.0;  // seconds per constant-Q frame
// The chord network never sees more than chunkFrames frames at once; longer inputs run in chunks
// whose ends lie chunkAdvance apart, each dropping chunkBorder frames at its inner edges.
inline constexpr int chunkFrames = 4096;
inline constexpr int chunkAdvance = 3072;
inline constexpr int chunkBorder = 512;

// `samples`: the whole recording, mono, at 44,100 Hz, any length. Gives a record of the current
// version, or the first error of a network run (nothing partial). Samples at another rate give
// wrong times, not an error. Asked through `stop`, it fails at its next block (a frame, a chunk of a
// network's run) with stopped().
harmolade::Result<SongAnalysis> analyze(std::span<const float> samples, BeatActivationModel& beatModel,
                                        ChordActivationModel& chordModel, std::stop_token stop = {});

// The error of an analysis asked to stop.
Error stopped();
bool isStopped(const Error& error);

// The six heads for all `frames` frames of `cqt` (252 values each, frame-major), in overlapping
// chunks when there are more than chunkFrames. Fails with the model's first error, or (domain
// "ChordAnalysis") when a run gives heads of the wrong size. Asked through `stop`, it ends before its
// next chunk with the rest left at zero: the caller asks the token.
harmolade::Result<ChordProbabilities> probabilities(std::span<const float> cqt, int frames,
                                                    ChordActivationModel& model, std::stop_token stop = {});

}  // namespace harmolade::ChordAnalysis
