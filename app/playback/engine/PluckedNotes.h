#pragma once
// Notes played as plucked strings (Karplus–Strong): each note is a delay line of noise one period
// long that is read round and round and low-passed as it goes, so it rings and dies away like a
// string. A chord is strummed by starting its notes a little apart; every note rings to the end.

#include <functional>
#include <vector>

#include "app/playback/engine/PcmBuffer.h"

namespace harmolade::audio {

// Uniform values in [-1, 1], one per call.
using NoiseSource = std::function<float()>;

struct PluckedNotes {
    static constexpr double kRingSeconds = 1.6;  // after the last note's start

    // The gain of each of `count` notes: 0.5 ÷ √count.
    static float gain(std::size_t count);
    // One period of a MIDI note at the sample rate, in whole samples: at least 2, and never more than
    // `frames` (a longer line would never be read round).
    static std::size_t period(int midiNote, double sampleRate, std::size_t frames);

    // MIDI notes (69 is 440 Hz) starting `strum` seconds apart in list order, as one mono buffer
    // of ((count − 1) × strum + 1.6) seconds; empty for no notes. A strum that is not a
    // non-negative number counts as 0.
    static PcmBuffer render(const std::vector<int>& notes, double strum, double sampleRate, const NoiseSource& noise);
    // The same with fresh random noise.
    static PcmBuffer render(const std::vector<int>& notes, double strum, double sampleRate);
};

}  // namespace harmolade::audio
