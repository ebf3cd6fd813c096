#pragma once
// The timed words of one song as the transcription made them (words.json), and the pure steps
// that prepare them for display: the unmasked text of swear words and the user's word fixes.
// Fixes are never written into the record; they are applied each time the words are shown.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/words/WordFix.h"

namespace harmolade {

struct SongWords {
    static constexpr int currentVersion = 1;

    struct Word {
        std::string text;  // as shown; a masked swear word contains "**"
        double start = 0;  // seconds; identifies the word for fixes and shared edits
        double end = 0;
        std::optional<double> confidence;  // absent for a word the user fixed
        bool phraseStart = false;          // first word of one transcription result
        // The unmasked text of a masked swear word ("explicit" in JSON, a keyword in C++).
        std::optional<std::string> explicitText;

        bool operator==(const Word&) const = default;
    };

    int version = currentVersion;
    std::vector<Word> words;
    std::string locale;  // BCP 47, e.g. "en-US"

    // Readers treat any other version as no words at all.
    bool isCurrent() const { return version == currentVersion; }

    // Some masked word has no unmasked text yet.
    bool hasHiddenSwearWords() const;

    // Gives each masked word the text of the unmasked pass's word nearest in start, when that word
    // starts less than 0.1 s away and is not masked itself.
    SongWords fillingExplicit(std::span<const Word> unmasked) const;

    // With `show`, every word with an unmasked text shows it; without, the record as it is.
    SongWords showingSwearWords(bool show) const;

    // The words with the fixes applied: a fix matches the word whose start is the same whole
    // millisecond; the last fix for a millisecond wins; a fix that trims to nothing removes the word.
    std::vector<Word> applying(std::span<const WordFix> fixes) const;

    bool operator==(const SongWords&) const = default;
};

inline constexpr std::string_view kWordsFileName = "words.json";

// A time in whole milliseconds (halves away from zero), or none when it is not finite or the count
// does not fit 64 bits.
std::optional<long long> wholeMilliseconds(double seconds);

// Keys "text", "start", "end", ["confidence"], "phraseStart", ["explicit"]; absent values are left out.
json::OrderedJson toJson(const SongWords::Word& word);
// Keys "version", "words", "locale".
json::OrderedJson toJson(const SongWords& words);
// Strict readers: a missing required key or a wrong type throws json::JsonDecodeError; "confidence"
// and "explicit" may be missing or null.
SongWords::Word songWordFromJson(const json::Json& object);
SongWords songWordsFromJson(const json::Json& object);

Result<std::string> encodeSongWords(const SongWords& words);
// Never throws: text that is not a words record is an error.
Result<SongWords> decodeSongWords(std::string_view text);

}  // namespace harmolade
