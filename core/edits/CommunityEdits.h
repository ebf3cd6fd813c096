#pragma once
// Other players' shared edits laid over one song: their chord edits as chord fixes, their word
// removals as word fixes, and the starts of the words they changed. Pure values; any thread.

#include <set>
#include <span>
#include <vector>

#include "core/chords/ChordFix.h"
#include "core/edits/SharedEdit.h"
#include "core/words/SongWords.h"
#include "core/words/WordFix.h"

namespace harmolade {

struct CommunityEdits {
    std::vector<ChordFix> chordFixes;  // in the order received
    std::vector<WordFix> wordFixes;    // removals (empty text), one per applied "word_removed" edit
    std::set<double> changedWords;     // starts of the transcribed words others changed

    CommunityEdits() = default;

    // Chord edits that end after they start and name a chord become chord fixes. Each word edit goes
    // to the word whose start is nearest its own (the earlier word on a tie) when that distance is at
    // most `tolerance` seconds; otherwise, and without words (null or empty), it is dropped.
    CommunityEdits(std::span<const SharedEdit> edits, const SongWords* words, double tolerance);

    // All three empty; one value for the whole process.
    static const CommunityEdits& none();

    bool operator==(const CommunityEdits&) const = default;
};

}  // namespace harmolade
