/*
 * Translates chords between label text, a root/quality/bass value and display names. One table row
 * per quality supplies its label text, display suffix, simple form and chord tones, and the free
 * functions are lookups into it. Parsing turns the bass degree into an absolute pitch class and
 * writing turns it back into a degree, while display names take their spelling from the key. Pitch
 * arithmetic goes through pitch::reduced to stay within 0–11.
 */
#include "core/chords/ChordLabel.h"

#include "core/Hash.h"
#include "core/Precondition.h"
#include "core/chords/Key.h"
#include "core/chords/PitchNames.h"

namespace harmolade {

namespace {

using Q = ChordLabel::Quality;

// intervals has room for the seven tones of a thirteenth chord; shorter rows are zero-filled, so
// only the first toneCount entries are chord tones.
struct QualityInfo {
    std::string_view raw;
    std::string_view suffix;
    Q simplified;
    std::array<int, 7> intervals;
    std::size_t toneCount;
};

// Indexed by the quality's enumerator value, in declaration order.
constexpr std::array<QualityInfo, 18> kQualities = {{
    {"maj", "", Q::major, {0, 4, 7}, 3},
    {"min", "m", Q::minor, {0, 3, 7}, 3},
    {"5", "5", Q::power, {0, 7}, 2},
    {"7", "7", Q::dominant7, {0, 4, 7, 10}, 4},
    {"maj7", "maj7", Q::major, {0, 4, 7, 11}, 4},
    {"min7", "m7", Q::minor, {0, 3, 7, 10}, 4},
    {"sus2", "sus2", Q::sus2, {0, 2, 7}, 3},
    {"sus4", "sus4", Q::sus4, {0, 5, 7}, 3},
    {"sus4(b7)", "7sus4", Q::dominant7, {0, 5, 7, 10}, 4},
    {"dim", "dim", Q::dim, {0, 3, 6}, 3},
    {"aug", "aug", Q::aug, {0, 4, 8}, 3},
    {"dim7", "dim7", Q::dim, {0, 3, 6, 9}, 4},
    {"hdim7", "m7\u266D5", Q::dim, {0, 3, 6, 10}, 4},
    {"9", "9", Q::dominant7, {0, 4, 7, 10, 2}, 5},
    {"maj9", "maj9", Q::major, {0, 4, 7, 11, 2}, 5},
    {"min9", "m9", Q::minor, {0, 3, 7, 10, 2}, 5},
    {"11", "11", Q::dominant7, {0, 4, 7, 10, 2, 5}, 6},
    {"13", "13", Q::dominant7, {0, 4, 7, 10, 2, 5, 9}, 7},
}};

// The cast index is checked because an enum class variable can hold a value outside its
// enumerators. Rows must stay in enumerator order: a row out of place gives a quality another
// one's text and tones without failing here.
const QualityInfo& info(Q quality) {
    const auto index = static_cast<std::size_t>(quality);
    HARMOLADE_PRECONDITION(index < kQualities.size());
    return kQualities[index];
}

// Writing uses one fixed spelling per pitch class, so "Db:maj" is read as pitch class 1 and
// written back as "C#:maj".
constexpr std::array<std::string_view, 12> kRootNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                         "F#", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> kDegreeNames = {"1",  "b2", "2",  "b3", "3", "4",
                                                           "b5", "5",  "b6", "6",  "b7", "7"};

bool isPitchClass(int value) { return value >= 0 && value < 12; }

}  // namespace

std::string_view rawValue(Q quality) { return info(quality).raw; }
std::string_view suffix(Q quality) { return info(quality).suffix; }
Q simplified(Q quality) { return info(quality).simplified; }

// The span points into the static table, so it stays valid after the call, and it stops at
// toneCount to keep the padding zeros out.
std::span<const int> intervals(Q quality) {
    const QualityInfo& q = info(quality);
    return {q.intervals.data(), q.toneCount};
}

std::optional<Q> qualityFromRawValue(std::string_view text) {
    for (Q quality : allQualities)
        if (rawValue(quality) == text) return quality;
    return std::nullopt;
}

std::string_view rootName(int pitchClass) {
    HARMOLADE_PRECONDITION(isPitchClass(pitchClass));
    return kRootNames[static_cast<std::size_t>(pitchClass)];
}

// Dropping a bass equal to the root gives root position a single form, so "C:maj/1" and "C:maj"
// compare and hash equal.
ChordLabel::ChordLabel(std::optional<int> root_, Quality quality_, std::optional<int> bass_)
    : root(root_), quality(quality_), bass(root_ && bass_ == root_ ? std::nullopt : bass_) {}

// Starts from the letter's natural pitch class and moves one semitone per accidental. The running
// value may leave 0–11 and is wrapped only at the end: "B#" is 11 + 1 = 12, giving 0, and "Cb" is
// 0 − 1, giving 11.
std::optional<int> ChordLabel::pitchClass(std::string_view name) {
    if (name.empty()) return std::nullopt;
    int value = 0;
    switch (name.front()) {
    case 'C': value = 0; break;
    case 'D': value = 2; break;
    case 'E': value = 4; break;
    case 'F': value = 5; break;
    case 'G': value = 7; break;
    case 'A': value = 9; break;
    case 'B': value = 11; break;
    default: return std::nullopt;
    }
    name.remove_prefix(1);
    while (!name.empty()) {
        if (name.front() == '#') {
            ++value;
            name.remove_prefix(1);
        } else if (name.front() == 'b') {
            --value;
            name.remove_prefix(1);
        } else if (name.starts_with(pitch::kSharpSign)) {
            ++value;
            name.remove_prefix(pitch::kSharpSign.size());
        } else if (name.starts_with(pitch::kFlatSign)) {
            --value;
            name.remove_prefix(pitch::kFlatSign.size());
        } else {
            return std::nullopt;
        }
    }
    return pitch::reduced(value);
}

// Takes the major-scale step of the last digit, then shifts it by the accidentals: "b7" is 11 − 1
// = 10 and "#4" is 5 + 1 = 6. Text that does not end in a digit from 0 to 9 gives none.
std::optional<int> ChordLabel::degreeSemitones(std::string_view degree) {
    if (degree.empty()) return std::nullopt;
    int semitones = 0;
    switch (degree.back()) {
    case '1': case '0': case '8': semitones = 0; break;
    case '2': case '9': semitones = 2; break;
    case '3': semitones = 4; break;
    case '4': semitones = 5; break;
    case '5': semitones = 7; break;
    case '6': semitones = 9; break;
    case '7': semitones = 11; break;
    default: return std::nullopt;
    }
    // Only the last digit counts, so "11" reads as 1 and "13" as 3; accidentals anywhere count.
    for (char c : degree) {
        if (c == '#') ++semitones;
        if (c == 'b') --semitones;
    }
    return pitch::reduced(semitones);
}

// Splits the text at the first colon into root and quality, then cuts a bass degree off the
// quality. "A:min7/b3" gives root 9, quality min7 and degree 3, so the bass is (9 + 3) reduced to
// 0, which is C.
std::optional<ChordLabel> ChordLabel::fromHarte(std::string_view text) {
    if (text == "N" || text == "X") return noChord();

    // Leading colons are skipped; empty text or text of colons alone has no root and gives none.
    const std::size_t rootStart = text.find_first_not_of(':');
    if (rootStart == std::string_view::npos) return std::nullopt;
    text.remove_prefix(rootStart);
    const std::size_t colon = text.find(':');
    const std::string_view rootText = text.substr(0, colon);
    std::string_view qualityText = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (qualityText.empty()) qualityText = "maj";

    const std::optional<int> rootClass = pitchClass(rootText);
    if (!rootClass) return std::nullopt;

    std::optional<std::string_view> degreeText;
    // The degree must be cut off before the lookup, which matches whole raw texts and would not
    // find "min7/b3".
    if (const std::size_t slash = qualityText.rfind('/'); slash != std::string_view::npos) {
        degreeText = qualityText.substr(slash + 1);
        qualityText = qualityText.substr(0, slash);
    }

    std::optional<Quality> parsedQuality = qualityFromRawValue(qualityText);
    if (!parsedQuality && qualityText == "1") parsedQuality = Quality::power;
    if (!parsedQuality) return std::nullopt;

    std::optional<int> bassClass;
    // A degree that cannot be read loses only the bass; the chord itself is still returned.
    if (degreeText) {
        if (const std::optional<int> semitones = degreeSemitones(*degreeText))
            bassClass = pitch::reduced(*rootClass + *semitones);
    }
    return ChordLabel(rootClass, *parsedQuality, bassClass);
}

std::string ChordLabel::harte() const {
    if (!root) return "N";
    std::string text(rootName(*root));
    text += ':';
    text += rawValue(quality);
    if (bass) {
        HARMOLADE_PRECONDITION(isPitchClass(*bass));
        text += '/';
        // Bass minus root can be negative, so it is reduced before indexing: C under A is 0 − 9 =
        // −9, which becomes 3, "b3".
        text += kDegreeNames[static_cast<std::size_t>(pitch::reduced(*bass - *root))];
    }
    return text;
}

ChordLabel::NameParts ChordLabel::nameParts(const Key& key, bool simple) const {
    if (!root) return NameParts{"N.C.", "", std::nullopt};
    const Quality used = simple ? simplified(quality) : quality;
    NameParts parts{key.spell(*root), std::string(harmolade::suffix(used)), std::nullopt};
    // Minor chords read as "Am7", not "A" + "m7": the "m" belongs to the root text.
    if (parts.suffix.starts_with('m') && !parts.suffix.starts_with("maj")) {
        parts.root += 'm';
        parts.suffix.erase(0, 1);
    }
    if (bass && !simple) parts.bass = key.spell(*bass);
    return parts;
}

std::string ChordLabel::name(const Key& key, bool simple) const {
    NameParts parts = nameParts(key, simple);
    std::string text = std::move(parts.root) + parts.suffix;
    if (parts.bass) text += "/" + *parts.bass;
    return text;
}

// Tones an octave apart fall together, and a bass that is already a chord tone adds nothing, while
// a foreign bass adds one class.
std::set<int> ChordLabel::pitchClasses() const {
    std::set<int> classes;
    if (!root) return classes;
    for (int interval : intervals(quality)) classes.insert(pitch::reduced(*root + interval));
    if (bass) classes.insert(*bass);
    return classes;
}

}  // namespace harmolade

// Hashes the quality through its raw text, which differs for each quality, along with the two
// other fields that equality compares.
std::size_t std::hash<harmolade::ChordLabel>::operator()(const harmolade::ChordLabel& label) const noexcept {
    return harmolade::hashing::all(label.root, harmolade::rawValue(label.quality), label.bass);
}
