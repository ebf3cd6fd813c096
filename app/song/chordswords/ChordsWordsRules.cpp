/*
 * Computes what the chords and words views show from the values passed in, keeping no state of its
 * own. SongChordsWords collects the inputs from the stores and the song and caches what is costly.
 * The key functions return texts that SharedEditsSync compares, so an input that should cause a
 * new fetch or upload has to be part of the matching text.
 */
#include "app/song/chordswords/ChordsWordsRules.h"

#include <QCoreApplication>

#include "core/NumberText.h"

namespace harmolade::chordsWords {

std::vector<SongWords::Word> shownWords(const SongWords& record, bool showSwearWords, const CommunityEdits& community,
                                        const std::optional<std::vector<WordFix>>& ownFixes) {
    SongWords shown = record.showingSwearWords(showSwearWords);
    // Done before the fixes are applied, while the words still stand as in the record; a word is
    // matched by its exact start time.
    if (!community.changedWords.empty())
        for (SongWords::Word& word : shown.words)
            if (community.changedWords.contains(word.start)) word.confidence = 0.0;
    // The order matters: the user's own fixes are appended last.
    std::vector<WordFix> fixes = community.wordFixes;
    if (ownFixes) fixes.insert(fixes.end(), ownFixes->begin(), ownFixes->end());
    return shown.applying(fixes);
}

WordsPrompt promptFor(const PromptInputs& in) {
    using Status = SongWordsStore::Status;
    if (in.status == Status::running) return WordsPrompt::running;
    // A record without words means that a transcription ended and heard nothing, and this wins
    // over a failed status.
    if (in.record && in.record->words.empty()) return WordsPrompt::nothingHeard;
    if (in.status == Status::failed) return WordsPrompt::failed;
    if (!in.stemsReady) return WordsPrompt::notReady;
    if (in.automatic.isEmpty()) return WordsPrompt::ask;
    if (in.automatic != QLatin1String("on")) return WordsPrompt::offer;
    // With automatic words on, the view shows the running state before the store reports it. Words
    // that the user removed are offered instead.
    return in.wordsRemoved ? WordsPrompt::offer : WordsPrompt::running;
}

bool wordsSectionShown(bool hasLanguages, bool stemsReady, std::optional<SongWordsStore::Status> status) {
    // Without a status the comparison with running is unequal, so the menu is shown.
    return hasLanguages && stemsReady && status != SongWordsStore::Status::running;
}

std::string sharedEditsKey(const QString& answer, std::optional<double> firstBeat, std::optional<double> duration,
                           bool signedIn) {
    // An answer "on" with no beat, no duration and nobody signed in gives "on|-1.0|0.0|false".
    return answer.toStdString() + "|" + numberText(firstBeat.value_or(-1.0)) + "|" + numberText(duration.value_or(0.0)) +
           "|" + (signedIn ? "true" : "false");
}

namespace {

// Tells an absent list ("null") from an empty one ("[]"), so going from one to the other counts as
// a change.
template <class Fix>
std::string listText(const std::optional<std::vector<Fix>>& fixes) {
    if (!fixes) return "null";
    json::OrderedJson array = json::OrderedJson::array();
    for (const Fix& fix : *fixes) array.push_back(toJson(fix));
    // Numbers a JSON text cannot hold make the text fail; the list's size still tells changes apart.
    auto text = json::encodeJson(array);
    return text ? *text : "[" + std::to_string(fixes->size()) + "]";
}

}  // namespace

std::string sharedFixesKey(const std::optional<std::vector<ChordFix>>& chordFixes,
                           const std::optional<std::vector<WordFix>>& wordFixes, const SongWords* record) {
    // -1 keeps a missing record apart from one with 0 words. The count is part of the text so that
    // a record with another number of words changes it.
    const long long count = record ? static_cast<long long>(record->words.size()) : -1;
    return listText(chordFixes) + "|" + listText(wordFixes) + "|" + std::to_string(count);
}

QString editsFromOthersText(std::size_t count) {
    // Only exactly 1 takes the singular; 0 reads "0 edits from other players".
    if (count == 1) return QCoreApplication::translate("SongChordsWords", "1 edit from other players");
    return QCoreApplication::translate("SongChordsWords", "%1 edits from other players").arg(static_cast<qulonglong>(count));
}

}  // namespace harmolade::chordsWords
