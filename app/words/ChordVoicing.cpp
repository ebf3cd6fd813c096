#include "app/words/ChordVoicing.h"

#include <array>

namespace harmolade {

namespace {

constexpr int kLowestNote = 40;   // E2
constexpr int kHighestNote = 69;  // A4
constexpr int kNearest = 3;       // semitones between neighbouring notes, at least
constexpr std::size_t kMostNotes = 5;

int pitchClassOf(int value) { return ((value % 12) + 12) % 12; }

}  // namespace

std::vector<int> chordVoicing(const ChordLabel& chord) {
    if (!chord.root) return {};
    const int root = pitchClassOf(*chord.root);
    const int bass = pitchClassOf(chord.bass.value_or(root));
    std::array<bool, 12> tones{};
    for (const int interval : intervals(chord.quality)) tones[static_cast<std::size_t>(pitchClassOf(root + interval))] = true;

    // 40 + ((b + 8) mod 12) puts the bass between E2 and D♯3.
    std::vector<int> notes{kLowestNote + (bass + 8) % 12};
    for (int note = notes.front() + 1; note <= kHighestNote && notes.size() < kMostNotes; ++note)
        if (tones[static_cast<std::size_t>(note % 12)] && note - notes.back() >= kNearest) notes.push_back(note);
    return notes;
}

}  // namespace harmolade
