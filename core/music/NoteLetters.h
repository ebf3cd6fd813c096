#pragma once
// The two parts of a note's name (noteName): its letters and its octave, as the tuner shows them
// apart ("F♯" and "2" for F♯2).

#include <string>

namespace harmolade {

// "F♯" for 42, "C" for 0.
std::string noteLetters(int midiNote);
// "2" for 42, "-1" for 0.
std::string noteOctave(int midiNote);

}  // namespace harmolade
