/*
 * Derives display words from a stored record and converts that record to and from JSON. The
 * deriving methods are const and work on copies: fillingExplicit puts unmasked text beside the
 * masked text, showingSwearWords moves it into the text, and applying replaces or drops words by
 * their start time. Filling therefore has to come before showing for newly found text to appear.
 * Decoding runs from the parsed text through songWordsFromJson, whose exceptions decodeSongWords
 * turns into an error result.
 */
#include "core/words/SongWords.h"

#include <cmath>
#include <exception>
#include <unordered_map>

#include "core/JsonLists.h"
#include "core/WhiteSpace.h"

namespace harmolade {

namespace {

constexpr const char* kSongWordsDomain = "SongWords";
constexpr std::string_view kMask = "**";

// Looks at the text alone, so a word that already has its explicitText still counts as masked
// until showingSwearWords replaces the text.
bool isMasked(const SongWords::Word& word) { return word.text.find(kMask) != std::string::npos; }

Error readError(const std::string& why) { return makeError(kSongWordsDomain, "The words could not be read: " + why); }

}  // namespace

// For example, 0.0625 s is 62.5 ms and gives 63; −0.0625 s gives −63.
std::optional<long long> wholeMilliseconds(double seconds) {
    const double milliseconds = std::round(seconds * 1000.0);  // halves away from zero
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // Must come before the cast, which is undefined for a value out of range. The lower limit
    // itself is allowed because −2^63 fits, while 2^63 does not.
    if (!std::isfinite(milliseconds) || milliseconds < -limit || milliseconds >= limit) return std::nullopt;
    return static_cast<long long>(milliseconds);
}

bool SongWords::hasHiddenSwearWords() const {
    for (const Word& word : words)
        if (isMasked(word) && !word.explicitText) return true;
    return false;
}

SongWords SongWords::fillingExplicit(std::span<const Word> unmasked) const {
    SongWords filled = *this;
    // Without candidates, nearest would stay null while nearestDistance is still 0, so the test
    // after the search would dereference null.
    if (unmasked.empty()) return filled;
    for (Word& word : filled.words) {
        if (!isMasked(word)) continue;
        // The nearest start; on a tie the earlier element. Only that one word is considered.
        const Word* nearest = nullptr;
        double nearestDistance = 0;
        for (const Word& candidate : unmasked) {
            const double distance = std::fabs(candidate.start - word.start);
            if (!nearest || distance < nearestDistance) {
                nearest = &candidate;
                nearestDistance = distance;
            }
        }
        // With a masked word at 12.00 and candidates at 11.95 (masked) and 12.08 (not masked), the
        // first is nearest, so nothing is filled in although the second is also within 0.1 s.
        if (nearestDistance < 0.1 && !isMasked(*nearest)) word.explicitText = nearest->text;
    }
    return filled;
}

SongWords SongWords::showingSwearWords(bool show) const {
    SongWords shown = *this;
    if (!show) return shown;
    for (Word& word : shown.words)
        if (word.explicitText) word.text = *word.explicitText;
    return shown;
}

std::vector<SongWords::Word> SongWords::applying(std::span<const WordFix> fixes) const {
    if (fixes.empty()) return words;
    // A start that has no whole-millisecond form (not finite, or beyond 64 bits) matches nothing.
    std::unordered_map<long long, std::string_view> fixByMillisecond;
    // The map holds views, not copies, so the texts of the fixes must stay alive until the loop
    // over the words ends.
    fixByMillisecond.reserve(fixes.size());
    for (const WordFix& fix : fixes)
        if (const auto key = wholeMilliseconds(fix.start)) fixByMillisecond.insert_or_assign(*key, fix.text);

    std::vector<Word> result;
    result.reserve(words.size());
    for (const Word& word : words) {
        // Starts of 1.2496 and 1.2504 both become 1250 and match; 1.2504 and 1.2506 become 1250
        // and 1251 and do not. Words sharing a millisecond all receive the same fix.
        const auto key = wholeMilliseconds(word.start);
        const auto fix = key ? fixByMillisecond.find(*key) : fixByMillisecond.end();
        if (fix == fixByMillisecond.end()) {
            result.push_back(word);
            continue;
        }
        const std::string_view text = trimmedWhiteSpace(fix->second);
        // Dropping a word shifts the later ones, so indices into the result need not agree with
        // indices into the record.
        if (text.empty()) continue;
        // The copy keeps its times, phraseStart and explicitText; only the text and the confidence
        // change.
        Word fixed = word;
        fixed.text = std::string(text);
        fixed.confidence.reset();
        result.push_back(std::move(fixed));
    }
    return result;
}

json::OrderedJson toJson(const SongWords::Word& word) {
    json::OrderedJson object = json::OrderedJson::object();
    object["text"] = word.text;
    object["start"] = word.start;
    object["end"] = word.end;
    if (word.confidence) object["confidence"] = *word.confidence;
    object["phraseStart"] = word.phraseStart;
    if (word.explicitText) object["explicit"] = *word.explicitText;
    return object;
}

json::OrderedJson toJson(const SongWords& words) {
    json::OrderedJson object = json::OrderedJson::object();
    object["version"] = words.version;
    object["words"] = json::toArray(words.words);
    object["locale"] = words.locale;
    return object;
}

SongWords::Word songWordFromJson(const json::Json& object) {
    using namespace json;
    requireObject(object, "word");
    SongWords::Word word;
    word.text = toText(required(object, "text"), "text");
    word.start = toDouble(required(object, "start"), "start");
    word.end = toDouble(required(object, "end"), "end");
    word.confidence = optionalValue<double>(object, "confidence", toDouble);
    word.phraseStart = toBool(required(object, "phraseStart"), "phraseStart");
    word.explicitText = optionalValue<std::string>(object, "explicit", toText);
    return word;
}

SongWords songWordsFromJson(const json::Json& object) {
    using namespace json;
    requireObject(object, "words record");
    SongWords words;
    // The version is read but not compared, so a record of another version with the same shape
    // still decodes; callers have to ask isCurrent.
    words.version = toInt(required(object, "version"), "version");
    words.words = toList<SongWords::Word>(required(object, "words"), "words", songWordFromJson);
    words.locale = toText(required(object, "locale"), "locale");
    return words;
}

Result<std::string> encodeSongWords(const SongWords& words) {
    Result<std::string> text = json::encodeJson(toJson(words));
    // Only the message of the encoder's error is carried over; the domain becomes this file's own.
    if (!text) return makeError(kSongWordsDomain, "The words could not be written: " + text.error().message);
    return text;
}

Result<SongWords> decodeSongWords(std::string_view text) {
    try {
        return songWordsFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return readError(e.what());
    } catch (const std::exception& e) {  // nlohmann's own errors, or no memory for a huge record
        return readError(e.what());
    }
}

}  // namespace harmolade
