#include "core/chords/Key.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Hash.h"
#include "core/Precondition.h"
#include "core/chords/PitchNames.h"

namespace harmolade {

namespace {

using Profile = std::array<double, 12>;

// Krumhansl–Kessler key profiles, from the tonic upward.
constexpr Profile kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr Profile kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Scale step of each interval above the tonic.
constexpr std::array<int, 12> kScaleStep = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
// Letter index (C = 0 … B = 6) of each tonic, read as C, D♭, D, E♭, E, F, F♯, G, A♭, A, B♭, B in major
// and as C, C♯, D, E♭, E, F, F♯, G, G♯, A, B♭, B in minor.
constexpr std::array<int, 12> kMajorTonicLetter = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
constexpr std::array<int, 12> kMinorTonicLetter = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};
constexpr std::array<int, 7> kLetterPitchClass = {0, 2, 4, 5, 7, 9, 11};
constexpr std::string_view kLetters = "CDEFGAB";
// Used when spelling within the key would need a double sharp or flat.
constexpr std::array<std::string_view, 12> kFixedNames = {
    "C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F", "G", "A\u266D", "A", "B\u266D", "B"};

std::size_t at(int index) { return static_cast<std::size_t>(index); }

}  // namespace

Key::Key(int tonic_, bool minor_) : tonic(pitch::reduced(tonic_)), minor(minor_) {}

std::string Key::spell(int pitchClass) const {
    HARMOLADE_PRECONDITION(pitchClass >= 0 && pitchClass < 12);
    HARMOLADE_PRECONDITION(tonic >= 0 && tonic < 12);
    const int step = kScaleStep[at(pitch::reduced(pitchClass - tonic))];
    const int tonicLetter = (minor ? kMinorTonicLetter : kMajorTonicLetter)[at(tonic)];
    const int letter = (tonicLetter + step) % 7;
    std::string name(1, kLetters[at(letter)]);
    switch (pitch::reduced(pitchClass - kLetterPitchClass[at(letter)])) {
    case 0: return name;
    case 1: return name.append(pitch::kSharpSign);
    case 11: return name.append(pitch::kFlatSign);
    default: return std::string(kFixedNames[at(pitchClass)]);
    }
}

double Key::correlation(const std::array<double, 12>& a, const std::array<double, 12>& b) {
    double sumA = 0;
    double sumB = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        sumA += a[k];
        sumB += b[k];
    }
    const double meanA = sumA / 12;
    const double meanB = sumB / 12;
    double numerator = 0;
    double squaresA = 0;
    double squaresB = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        numerator += (a[k] - meanA) * (b[k] - meanB);
        squaresA += (a[k] - meanA) * (a[k] - meanA);
        squaresB += (b[k] - meanB) * (b[k] - meanB);
    }
    return numerator / std::max(1e-12, std::sqrt(squaresA * squaresB));
}

Key Key::detect(std::span<const std::pair<ChordLabel, double>> weightedChords) {
    std::array<double, 12> histogram{};
    for (const auto& [label, weight] : weightedChords) {
        if (!label.root) continue;
        std::array<bool, 12> tones{};
        for (int interval : intervals(simplified(label.quality))) tones[at(pitch::reduced(*label.root + interval))] = true;
        for (std::size_t k = 0; k < 12; ++k)
            if (tones[k]) histogram[k] += weight;
    }
    if (std::none_of(histogram.begin(), histogram.end(), [](double h) { return h > 0; })) return cMajor();

    Key best = cMajor();
    double bestScore = -std::numeric_limits<double>::infinity();
    for (bool minorKey : {false, true}) {
        const Profile& profile = minorKey ? kMinorProfile : kMajorProfile;
        for (int t = 0; t < 12; ++t) {
            Profile rotated{};
            for (int k = 0; k < 12; ++k) rotated[at(k)] = profile[at(pitch::reduced(k - t))];
            // Strictly greater: ties keep the earlier candidate (major first, then the lower tonic).
            if (const double score = correlation(histogram, rotated); score > bestScore) {
                bestScore = score;
                best = Key(t, minorKey);
            }
        }
    }
    return best;
}

}  // namespace harmolade

std::size_t std::hash<harmolade::Key>::operator()(const harmolade::Key& key) const noexcept {
    return harmolade::hashing::all(key.tonic, key.minor);
}
