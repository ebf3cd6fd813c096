/*
 * Turns a song's own chord and word fixes into the list shared with others, and converts single
 * edits to and from JSON. Chord fixes are copied across, while word fixes are first matched to
 * transcribed words by millisecond, so that an edit carries the word's times and not its text. The
 * kind's text serves the JSON, the parser and the sort order alike, so changing one of those texts
 * affects all three.
 */
#include "core/edits/SharedEdit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/Hash.h"
#include "core/WhiteSpace.h"

namespace harmolade {

namespace {

// Chord fixes with a time that is not a number cannot be written as JSON, and one of them would make
// the whole upload fail; they are left out.
bool isFinite(const ChordFix& fix) { return std::isfinite(fix.start) && std::isfinite(fix.end); }

}  // namespace

std::vector<SharedEdit> SharedEdit::list(std::span<const ChordFix> chordFixes, std::span<const WordFix> wordFixes,
                                         const SongWords* words) {
    std::vector<SharedEdit> edits;
    for (const ChordFix& fix : chordFixes)
        if (isFinite(fix)) edits.push_back({Kind::chord, fix.start, fix.end, fix.label, std::nullopt});

    if (words) {
        // A fix whose millisecond does not fit 64 bits matches no word and is skipped.
        std::unordered_map<long long, std::string_view> fixByMillisecond;
        for (const WordFix& fix : wordFixes)
            if (const auto key = wholeMilliseconds(fix.start))
                fixByMillisecond.insert_or_assign(*key, trimmedWhiteSpace(fix.text));
        // Walking the words rather than the fixes drops a fix that matches no word, and lets one
        // fix make an edit for each word that shares its millisecond.
        for (const SongWords::Word& word : words->words) {
            const auto key = wholeMilliseconds(word.start);
            if (!key) continue;
            const auto fix = fixByMillisecond.find(*key);
            // The fix's text is already trimmed here, the word's is taken as it stands. An empty
            // fix on a word whose text is empty makes no edit.
            if (fix == fixByMillisecond.end() || fix->second == word.text) continue;
            edits.push_back({fix->second.empty() ? Kind::wordRemoved : Kind::wordChanged, word.start, word.end,
                             std::nullopt, std::nullopt});
        }
    }

    // Every start is a finite number here, so the order is a strict weak one.
    std::stable_sort(edits.begin(), edits.end(), [](const SharedEdit& a, const SharedEdit& b) {
        if (a.start != b.start) return a.start < b.start;
        // Compares the texts, not the enum values: at equal starts "word_changed" comes before
        // "word_removed", although the enum lists them the other way round.
        return rawValue(a.kind) < rawValue(b.kind);
    });
    return edits;
}

std::string_view rawValue(SharedEdit::Kind kind) {
    switch (kind) {
        case SharedEdit::Kind::chord: return "chord";
        case SharedEdit::Kind::wordRemoved: return "word_removed";
        case SharedEdit::Kind::wordChanged: return "word_changed";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "chord";
}

std::optional<SharedEdit::Kind> sharedEditKind(std::string_view text) {
    // Searching through rawValue keeps both directions on one spelling; a new kind must also be
    // added to this list to be readable.
    for (const auto kind : {SharedEdit::Kind::chord, SharedEdit::Kind::wordRemoved, SharedEdit::Kind::wordChanged})
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

json::OrderedJson toJson(const SharedEdit& edit) {
    json::OrderedJson object = json::OrderedJson::object();
    object["kind"] = rawValue(edit.kind);
    object["start"] = edit.start;
    object["end"] = edit.end;
    // An absent value leaves its key out instead of writing null.
    if (edit.chord) object["chord"] = *edit.chord;
    if (edit.players) object["players"] = *edit.players;
    return object;
}

SharedEdit sharedEditFromJson(const json::Json& object) {
    json::requireObject(object, "edit");
    const std::string kindText = json::toText(json::required(object, "kind"), "kind");
    const auto kind = sharedEditKind(kindText);
    // The kind is checked before the times are read, so an unknown kind is what gets reported when
    // several things are wrong. A chord edit without a chord still decodes; CommunityEdits passes
    // over it later.
    if (!kind) throw json::JsonDecodeError("\"kind\": unknown kind");
    return SharedEdit{*kind, json::toDouble(json::required(object, "start"), "start"),
                      json::toDouble(json::required(object, "end"), "end"),
                      json::optionalValue<std::string>(object, "chord", json::toText),
                      json::optionalValue<std::int64_t>(object, "players", json::toInteger)};
}

}  // namespace harmolade

// Takes in the same five fields that the defaulted equality compares. A field added to the struct
// joins the equality by itself, but has to be added here by hand.
std::size_t std::hash<harmolade::SharedEdit>::operator()(const harmolade::SharedEdit& e) const noexcept {
    return harmolade::hashing::all(static_cast<int>(e.kind), e.start, e.end, e.chord, e.players);
}
