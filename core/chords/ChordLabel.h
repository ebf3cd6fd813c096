#pragma once
// A chord: an optional root pitch class, a quality and an optional bass pitch class.
// Chords are stored and exchanged only as label text ("N", "C:maj", "A:min7/b3" …); display names
// such as Am7 or B♭/D are made from a label when shown and never stored.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace harmolade {

struct Key;

struct ChordLabel {
    enum class Quality {
        major,
        minor,
        power,
        dominant7,
        major7,
        minor7,
        sus2,
        sus4,
        seventhSus4,
        dim,
        aug,
        dim7,
        halfDim7,
        ninth,
        major9,
        minor9,
        eleventh,
        thirteenth,
    };

    // The three pieces of a display name: "Am" + "7" + "E" for A minor seventh over E.
    struct NameParts {
        std::string root;
        std::string suffix;
        std::optional<std::string> bass;

        bool operator==(const NameParts&) const = default;
    };

    std::optional<int> root;  // pitch class 0–11; absent means no chord
    Quality quality = Quality::major;
    std::optional<int> bass;  // pitch class when it differs from the root

    ChordLabel() = default;
    // Callers pass pitch classes; a bass equal to the root is not stored.
    ChordLabel(std::optional<int> root, Quality quality, std::optional<int> bass = std::nullopt);

    static ChordLabel noChord() { return ChordLabel(); }
    bool isNoChord() const { return !root.has_value(); }

    // The label in `text`, or none when the text is not a label. Accepts more than harte() writes:
    // "X", a missing quality, any sharps and flats after the root letter (ASCII or ♯ ♭), "1" for power.
    static std::optional<ChordLabel> fromHarte(std::string_view text);
    std::string harte() const;

    // For example "Am7", "C/E", "N.C.". Simple mode folds the quality and drops the bass.
    std::string name(const Key& key, bool simple = false) const;
    NameParts nameParts(const Key& key, bool simple = false) const;

    // The root, every chord tone of the full quality and the bass; empty without root.
    std::set<int> pitchClasses() const;

    // A note name ("C", "Db", "F♯", "B#") as a pitch class, or none.
    static std::optional<int> pitchClass(std::string_view name);
    // A bass degree ("3", "b7", "#4", "9") as semitones above the root, 0–11, or none.
    static std::optional<int> degreeSemitones(std::string_view degree);

    bool operator==(const ChordLabel&) const = default;
};

inline constexpr std::array<ChordLabel::Quality, 18> allQualities = {
    ChordLabel::Quality::major,     ChordLabel::Quality::minor,       ChordLabel::Quality::power,
    ChordLabel::Quality::dominant7, ChordLabel::Quality::major7,      ChordLabel::Quality::minor7,
    ChordLabel::Quality::sus2,      ChordLabel::Quality::sus4,        ChordLabel::Quality::seventhSus4,
    ChordLabel::Quality::dim,       ChordLabel::Quality::aug,         ChordLabel::Quality::dim7,
    ChordLabel::Quality::halfDim7,  ChordLabel::Quality::ninth,       ChordLabel::Quality::major9,
    ChordLabel::Quality::minor9,    ChordLabel::Quality::eleventh,    ChordLabel::Quality::thirteenth,
};

// The text of the quality in label text ("maj", "min7", "sus4(b7)" …).
std::string_view rawValue(ChordLabel::Quality quality);
// Exact, case-sensitive match of a raw text.
std::optional<ChordLabel::Quality> qualityFromRawValue(std::string_view text);
// The display suffix ("", "m7", "m7♭5" …).
std::string_view suffix(ChordLabel::Quality quality);
// One of the eight basic qualities that simple names use.
ChordLabel::Quality simplified(ChordLabel::Quality quality);
// Chord tones as semitones above the root, in chord order (the ninth after the seventh).
std::span<const int> intervals(ChordLabel::Quality quality);

// Label-text root names by pitch class: "C", "C#", "D", "Eb" …
std::string_view rootName(int pitchClass);

}  // namespace harmolade

template <>
struct std::hash<harmolade::ChordLabel> {
    std::size_t operator()(const harmolade::ChordLabel& label) const noexcept;
};
