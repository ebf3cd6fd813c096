#pragma once
// The 301 chords the decoder can name, and how each is scored from the chord network's six heads.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harmolade::ChordDecoder {

// Head sizes: triad (0 no chord, 1 + 12 · type + root), bass (0 no chord, 1 + pitch class),
// seventh, ninth, eleventh, thirteenth.
inline constexpr int kTriadClasses = 73;
inline constexpr int kBassClasses = 13;
inline constexpr int kSeventhClasses = 4;
inline constexpr int kNinthClasses = 4;
inline constexpr int kEleventhClasses = 3;
inline constexpr int kThirteenthClasses = 3;

// A quality's head classes for root C. bass is semitones above the root; −1 in an extension head
// means that head is not scored.
struct QualityTemplate {
    std::string_view suffix;
    int triad;
    int bass;
    int seventh;
    int ninth;
    int eleventh;
    int thirteenth;
};

// The 25 templates; their order fixes the vocabulary's order.
std::span<const QualityTemplate> qualityTemplates();

// triad class, bass pitch class (−1 for the no-chord bass class 0), seventh, ninth, eleventh,
// thirteenth (−1: not scored).
using HeadClasses = std::array<int, 6>;

struct VocabularyEntry {
    std::string label;  // chord label text
    HeadClasses classes;
};

inline constexpr std::size_t kVocabularySize = 301;

// "N" first, then every template over the roots C … B. Built once, safe under concurrent first use.
const std::vector<VocabularyEntry>& vocabulary();

}  // namespace harmolade::ChordDecoder
