#include "core/music/NoteName.h"

#include <array>
#include <string_view>

#include "core/chords/PitchNames.h"

namespace harmolade {

std::string noteName(int midiNote) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F", "G", "G\u266F", "A", "A\u266F", "B"};
    const int pitchClass = pitch::reduced(midiNote);
    // Octaves count down with the pitch class below 0 too, so -1 is B-2, a half step under C-1.
    // Widened first: any int, however far from a real note, has a name without overflowing.
    const long long octave = (static_cast<long long>(midiNote) - pitchClass) / 12 - 1;
    return std::string(kNames[static_cast<std::size_t>(pitchClass)]) + std::to_string(octave);
}

}  // namespace harmolade
