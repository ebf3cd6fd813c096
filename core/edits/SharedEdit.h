#pragma once
// One fix of a song's chords or words in the form in which it is shared with other players of the
// same recording, and the list of them that a song's own fixes make. A word edit never carries the
// word's text: it only says that the word at a time span was removed or changed. Pure values; any
// thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/JsonCoding.h"
#include "core/chords/ChordFix.h"
#include "core/words/SongWords.h"
#include "core/words/WordFix.h"

namespace harmolade {

struct SharedEdit {
    enum class Kind { chord, wordRemoved, wordChanged };

    Kind kind = Kind::chord;
    double start = 0;  // seconds: the chord span's, or the transcribed word's
    double end = 0;
    std::optional<std::string> chord;    // chord edits only, as chord fixes store the label
    std::optional<std::int64_t> players;  // the server may count players; never set or read here

    // The edits to upload for a song's fixes, sorted by start, then by the kind's text. A word fix
    // applies to the word whose start is the same whole millisecond (the last fix for a millisecond
    // wins) and makes an edit only when its trimmed text differs from the word's: "word_removed" when
    // it trims to nothing, "word_changed" otherwise. Without `words` (null) only chord edits are made.
    static std::vector<SharedEdit> list(std::span<const ChordFix> chordFixes, std::span<const WordFix> wordFixes,
                                        const SongWords* words);

    bool operator==(const SharedEdit&) const = default;
};

// "chord", "word_removed", "word_changed".
std::string_view rawValue(SharedEdit::Kind kind);
// Exactly one of the three texts; anything else (another letter case included) is nothing.
std::optional<SharedEdit::Kind> sharedEditKind(std::string_view text);

// Keys "kind", "start", "end", then "chord" and "players" only when present.
json::OrderedJson toJson(const SharedEdit& edit);
// "kind", "start" and "end" required; "chord" and "players" may be missing or null; other keys are
// ignored. Throws json::JsonDecodeError for a missing key, a wrong type or an unknown kind.
SharedEdit sharedEditFromJson(const json::Json& object);

}  // namespace harmolade

template <>
struct std::hash<harmolade::SharedEdit> {
    std::size_t operator()(const harmolade::SharedEdit& e) const noexcept;
};
