#pragma once
// The name of a MIDI note: pitch class with sharps, then the octave, 60 being C4.

#include <string>

namespace harmolade {

// "C4" for 60, "C♯4" for 61, "C-1" for 0, "G9" for 127. Sharps use U+266F; flats are never used.
std::string noteName(int midiNote);

}  // namespace harmolade
