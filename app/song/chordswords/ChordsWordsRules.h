#pragma once
// The pure decisions of the song screen's chords and words: the words it shows, the prompt that stands
// in for them, and the texts that identify the shared-edits fetch and the user's own fixes.

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/words/SongWordsStore.h"
#include "app/words/WordsPrompt.h"
#include "core/chords/ChordFix.h"
#include "core/edits/CommunityEdits.h"
#include "core/words/SongWords.h"
#include "core/words/WordFix.h"

namespace harmolade::chordsWords {

// The words as the words view shows them: swear words shown or not, the words other players changed
// at confidence 0, then other players' fixes and after them the user's own (so the user's text wins).
std::vector<SongWords::Word> shownWords(const SongWords& record, bool showSwearWords, const CommunityEdits& community,
                                        const std::optional<std::vector<WordFix>>& ownFixes);

struct PromptInputs {
    std::optional<SongWordsStore::Status> status;  // the words store's, for the song
    const SongWords* record = nullptr;               // the store's words record for the song
    bool stemsReady = false;
    QString automatic;  // "words.automatic"
    bool wordsRemoved = false;
};
// What stands in the words view while there is a chart but no sheet; the first rule that matches wins.
WordsPrompt promptFor(const PromptInputs& in);

// Whether the words menu is shown: languages, stems ready, and no transcription of the song running.
bool wordsSectionShown(bool hasLanguages, bool stemsReady, std::optional<SongWordsStore::Status> status);

// "<answer>|<first beat, -1.0 without>|<duration, 0.0 without>|<true or false: signed in>".
std::string sharedEditsKey(const QString& answer, std::optional<double> firstBeat, std::optional<double> duration,
                           bool signedIn);
// The user's chord fixes and word fixes as JSON ("null" when absent) and the number of transcribed
// words (-1 without a record), joined by "|".
std::string sharedFixesKey(const std::optional<std::vector<ChordFix>>& chordFixes,
                           const std::optional<std::vector<WordFix>>& wordFixes, const SongWords* record);

// "1 edit from other players", "3 edits from other players".
QString editsFromOthersText(std::size_t count);

}  // namespace harmolade::chordsWords
