#pragma once
// Names the chords of a song from the chord network's six heads per frame: every vocabulary chord is
// scored by summing the log probabilities of its head classes, a Viterbi pass finds the best sequence
// with a penalty for each change, and runs of equal chords become segments. Known beats decide where
// a change may happen and what it costs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/chords/ChordSegment.h"
#include "core/chords/ChordVocabulary.h"

namespace harmolade {

// The chord network's outputs for `frames` frames, each head flat and frame-major (class c of
// frame t at t · classes + c): triad 73, bass 13, seventh 4, ninth 4, eleventh 3, thirteenth 3.
struct ChordProbabilities {
    int frames = 0;
    std::vector<float> triad;
    std::vector<float> bass;
    std::vector<float> seventh;
    std::vector<float> ninth;
    std::vector<float> eleventh;
    std::vector<float> thirteenth;
};

namespace ChordDecoder {

struct Beat {
    double time = 0;   // seconds
    int position = 1;  // 1-based position in its bar
};

// What a chord change at a frame costs.
enum FrameClass : std::uint8_t {
    insideBeat = 0,    // strictly between two beat frames: no change possible
    noBeatInfo = 1,    // no beats, or before the first or after the last beat
    barStart = 2,      // a beat at position 1
    middleOfBar = 3,   // a beat at position M/2 + 1 when the largest position M is even
    otherBeat = 4,
};

// Segments in time order covering 0 … frames · hop; the first is always "N". An empty beat list (or
// one beat) means no beat information. Probabilities are read as they stand, so 0 scores minus
// infinity; values that are not probabilities at all (NaN, negative, infinite) count as impossible.
std::vector<Segment> decode(const ChordProbabilities& probabilities, std::span<const Beat> beats, double hop);

// The 1-based position of each beat in its bar, restarting at every downbeat (matched within 0.1 ms).
std::vector<int> beatPositions(std::span<const double> beats, std::span<const double> downbeats);

// One FrameClass per frame; beat times are rounded to the nearest frame, halves to even.
std::vector<std::uint8_t> frameClasses(int frameCount, std::span<const Beat> beats, double hop);

// Index of the first largest value of a non-empty list.
std::size_t argmax(std::span<const float> values);

}  // namespace ChordDecoder

}  // namespace harmolade
