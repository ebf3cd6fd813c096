#include "core/edits/CommunityEdits.h"

#include <cmath>

namespace harmolade {

namespace {

// The word whose start is nearest `time`, scanning in the record's order so that the earlier of two
// equally near words wins; null when that word is further away than `tolerance` (or the distance is
// not a number, as for a word without a usable start).
const SongWords::Word* nearestWord(const std::vector<SongWords::Word>& words, double time, double tolerance) {
    const SongWords::Word* nearest = &words.front();
    double nearestDistance = std::fabs(nearest->start - time);
    for (const SongWords::Word& word : words) {
        const double distance = std::fabs(word.start - time);
        if (distance < nearestDistance || (std::isnan(nearestDistance) && !std::isnan(distance))) {
            nearest = &word;
            nearestDistance = distance;
        }
    }
    return nearestDistance <= tolerance ? nearest : nullptr;
}

}  // namespace

CommunityEdits::CommunityEdits(std::span<const SharedEdit> edits, const SongWords* words, double tolerance) {
    const bool hasWords = words && !words->words.empty();
    for (const SharedEdit& edit : edits) {
        switch (edit.kind) {
            case SharedEdit::Kind::chord:
                // A span that is not a finite, forward interval, or names no chord, changes nothing.
                if (edit.chord && std::isfinite(edit.start) && std::isfinite(edit.end) && edit.start < edit.end)
                    chordFixes.push_back({edit.start, edit.end, *edit.chord});
                break;
            case SharedEdit::Kind::wordRemoved:
            case SharedEdit::Kind::wordChanged: {
                if (!hasWords) break;
                const SongWords::Word* word = nearestWord(words->words, edit.start, tolerance);
                if (!word) break;
                if (edit.kind == SharedEdit::Kind::wordRemoved)
                    wordFixes.push_back({word->start, std::string()});
                else
                    changedWords.insert(word->start);
                break;
            }
        }
    }
}

const CommunityEdits& CommunityEdits::none() {
    static const CommunityEdits empty;
    return empty;
}

}  // namespace harmolade
