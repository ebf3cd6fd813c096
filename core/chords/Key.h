#pragma once
// A song's key: spells chord roots and basses with ♯ and ♭, and is detected from the chords.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "core/chords/ChordLabel.h"

namespace harmolade {

struct Key {
    int tonic = 0;  // pitch class 0–11
    bool minor = false;

    Key() = default;
    // The tonic is reduced into 0–11, so −1 becomes 11.
    Key(int tonic, bool minor);

    static Key cMajor() { return Key(); }

    // The name of pitch class 0–11 within this key ("B♭", "G♯", "C♭", "E♯" …).
    std::string spell(int pitchClass) const;

    // The major or minor key whose Krumhansl–Kessler profile correlates best with the duration-weighted
    // pitch-class histogram of the chords; C major when there is nothing to count.
    static Key detect(std::span<const std::pair<ChordLabel, double>> weightedChords);
    // Pearson correlation, with the denominator kept from reaching zero.
    static double correlation(const std::array<double, 12>& a, const std::array<double, 12>& b);

    bool operator==(const Key&) const = default;
};

}  // namespace harmolade

template <>
struct std::hash<harmolade::Key> {
    std::size_t operator()(const harmolade::Key& key) const noexcept;
};
