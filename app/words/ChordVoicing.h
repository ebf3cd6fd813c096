#pragma once
// The notes with which a chord is played to the user: the bass (or root) in the lowest octave of a
// guitar, then chord tones rising to A4, each at least three semitones above the one before, five notes
// at most. MIDI note numbers, ascending; none for no chord.

#include <vector>

#include "core/chords/ChordLabel.h"

namespace harmolade {

std::vector<int> chordVoicing(const ChordLabel& chord);

}  // namespace harmolade
