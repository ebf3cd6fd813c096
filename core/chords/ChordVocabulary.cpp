/*
 * Builds the decoder's chord list by transposing templates written for root C over the twelve
 * roots. The no-chord entry comes first, followed by each template's roots in a block. The list is
 * built on the first request and shared by later callers.
 */
#include "core/chords/ChordVocabulary.h"

#include <set>

#include "core/Precondition.h"
#include "core/chords/ChordLabel.h"

namespace harmolade::ChordDecoder {

namespace {

// Slash rows score seventh class 0 even where the bass note is the seventh ("min/b7", "maj/b7").
constexpr std::array<QualityTemplate, 25> kTemplates = {{
    {"min/b7", 13, 10, 0, 0, 0, 0},
    {"min/2", 13, 2, 0, 0, 0, 0},
    {"maj/b7", 1, 10, 0, 0, 0, 0},
    {"maj/2", 1, 2, 0, 0, 0, 0},
    {"sus4(b7)", 25, 0, 2, 0, 0, 0},
    {"sus2", 37, 0, 0, 0, 0, 0},
    {"sus4", 25, 0, 0, 0, 0, 0},
    {"13", 1, 0, 2, 1, 1, 1},
    {"11", 1, 0, 2, 1, 1, 0},
    {"min9", 13, 0, 2, 1, 0, 0},
    {"9", 1, 0, 2, 1, 0, 0},
    {"maj9", 1, 0, 1, 1, 0, 0},
    {"dim7", 49, 0, 3, 0, 0, 0},
    {"hdim7", 49, 0, 2, 0, 0, 0},
    {"min7", 13, 0, 2, 0, 0, 0},
    {"7", 1, 0, 2, 0, 0, 0},
    {"maj7", 1, 0, 1, 0, 0, 0},
    {"min/5", 13, 7, 0, 0, 0, 0},
    {"min/b3", 13, 3, 0, 0, 0, 0},
    {"maj/5", 1, 7, 0, 0, 0, 0},
    {"maj/3", 1, 4, 0, 0, 0, 0},
    {"dim", 49, 0, 0, 0, 0, 0},
    {"aug", 61, 0, 0, 0, 0, 0},
    {"min", 13, 0, 0, 0, 0, 0},
    {"maj", 1, 0, 0, 0, 0, 0},
}};

std::vector<VocabularyEntry> buildVocabulary() {
    std::vector<VocabularyEntry> entries;
    entries.reserve(kVocabularySize);
    entries.push_back({"N", {0, -1, -1, -1, -1, -1}});
    std::set<HeadClasses> seen;
    for (const QualityTemplate& t : kTemplates) {
        for (int root = 0; root < 12; ++root) {
            // Triad classes are 1-based blocks of twelve, so the 1 comes off before the root is
            // added within the block and goes back on afterwards. For "min/b3" on A, triad 13
            // becomes 12 + 9 + 1 = 22 and bass (3 + 9) % 12 = 0.
            const int triad = t.triad > 0 ? ((t.triad - 1) / 12) * 12 + ((t.triad - 1) % 12 + root) % 12 + 1 : t.triad;
            const int bass = t.bass >= 0 ? (t.bass + root) % 12 : t.bass;
            const HeadClasses classes = {triad, bass, t.seventh, t.ninth, t.eleventh, t.thirteenth};
            // Two labels with identical classes would always score the same, so only the first
            // would be kept.
            if (!seen.insert(classes).second) continue;
            entries.push_back({std::string(rootName(root)) + ":" + std::string(t.suffix), classes});
        }
    }
    // The 25 templates over 12 roots plus "N" make 301, so adding or removing a template means
    // changing kVocabularySize too.
    HARMOLADE_PRECONDITION(entries.size() == kVocabularySize);
    return entries;
}

}  // namespace

std::span<const QualityTemplate> qualityTemplates() { return kTemplates; }

const std::vector<VocabularyEntry>& vocabulary() {
    static const std::vector<VocabularyEntry> entries = buildVocabulary();
    return entries;
}

}  // namespace harmolade::ChordDecoder
