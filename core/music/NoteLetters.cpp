#include "core/music/NoteLetters.h"

#include "core/music/NoteName.h"

namespace harmolade {

namespace {

// Where the octave begins: the first digit, or the minus sign of a negative octave.
std::size_t octaveStart(const std::string& name) { return name.find_first_of("-0123456789"); }

}  // namespace

std::string noteLetters(int midiNote) {
    const std::string name = noteName(midiNote);
    return name.substr(0, octaveStart(name));
}

std::string noteOctave(int midiNote) {
    const std::string name = noteName(midiNote);
    const auto start = octaveStart(name);
    return start == std::string::npos ? std::string() : name.substr(start);
}

}  // namespace harmolade
