/*
 * Leads from a heard frequency to the words shown: the frequency becomes a fractional note number,
 * a target note is chosen, and the distance between them decides the in-tune test and the status
 * text. A missing value travels through as an empty optional.
 */
#include "app/playback/TunerReading.h"

#include <cmath>

#include "core/music/NoteName.h"

namespace harmolade::TunerReading {

// Each doubling adds 12 semitones: 880 Hz gives 12 * 1 + 69 = 81.
double midiNote(double frequency) { return 12 * std::log2(frequency / 440) + 69; }

std::optional<int> targetNote(const std::vector<int>& strings, std::optional<int> locked, std::optional<double> frequency) {
    // A locked index outside the list counts as no lock.
    if (locked && *locked >= 0 && static_cast<std::size_t>(*locked) < strings.size())
        return strings[static_cast<std::size_t>(*locked)];
    if (!frequency || strings.empty()) return std::nullopt;
    const double heard = midiNote(*frequency);
    int nearest = strings.front();
    for (int note : strings)
        if (std::abs(note - heard) < std::abs(nearest - heard)) nearest = note;
    return nearest;
}

std::optional<double> cents(std::optional<double> frequency, std::optional<int> target) {
    if (!frequency || !target) return std::nullopt;
    return (midiNote(*frequency) - *target) * 100;
}

bool inTune(std::optional<double> cents) { return cents && std::abs(*cents) <= kInTuneCents; }

std::string statusText(std::optional<double> cents, const std::vector<int>& strings, std::optional<int> locked) {
    if (!cents) {
        if (locked && *locked >= 0 && static_cast<std::size_t>(*locked) < strings.size())
            return "Play the " + noteName(strings[static_cast<std::size_t>(*locked)]) + " string";
        return "Play a string";
    }
    if (inTune(cents)) return "In tune";
    // Rounded after the in-tune test: 4.3 cents misses the limit of 4 yet reads as 4.
    const std::string amount = std::to_string(std::llround(std::abs(*cents))) + "\u00A2";
    return amount + (*cents < 0 ? " flat, tighten" : " sharp, loosen");
}

}  // namespace harmolade::TunerReading
