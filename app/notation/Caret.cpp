/*
 * Reads the caret the notation page reports into typed values. Fields fall into two groups:
 * position, string count and tuning are required, and one unreadable value among them rejects the
 * whole caret; the rest become none, a default or an empty collection. The helpers for notes and
 * techniques follow the lenient side, so a bad detail never costs the caret its place.
 */
#include "app/notation/Caret.h"

#include "app/notation/PageValues.h"

namespace harmolade {

namespace {

// The readable notes of a list, in order; a malformed element is skipped, not fatal.
std::vector<Caret::BeatNote> beatNotes(const json::Json* value) {
    std::vector<Caret::BeatNote> notes;
    // A missing list and a value that isn't an array both read as no notes.
    if (!value || !value->is_array()) return notes;
    for (const json::Json& element : *value)
        if (auto note = Caret::BeatNote::fromPage(element)) notes.push_back(*note);
    return notes;
}

// The names whose value is true. A map holding anything but Booleans is not a technique map.
std::set<std::string> techniqueSet(const json::Json* value) {
    std::set<std::string> on;
    if (!value || !value->is_object()) return on;
    // All flags are checked before any name is taken, so one bad value empties the whole set: a
    // true flag beside a flag of 1 gives no techniques, not one.
    for (const auto& [name, flag] : value->items())
        if (!flag.is_boolean()) return {};
    for (const auto& [name, flag] : value->items())
        if (flag.get<bool>()) on.insert(name);
    return on;
}

}  // namespace

std::optional<Caret::BeatNote> Caret::BeatNote::fromPage(const json::Json& value) {
    const auto string = page::integer(page::member(value, "string"));
    const auto fret = page::integer(page::member(value, "fret"));
    const auto pitch = page::integer(page::member(value, "pitch"));
    // A note needs all three numbers; beatNotes leaves out one that lacks any.
    if (!string || !fret || !pitch) return std::nullopt;
    return BeatNote{*string, *fret, *pitch};
}

std::optional<Caret> Caret::fromPage(const json::Json& map) {
    const auto bar = page::integer(page::member(map, "bar"));
    const auto beat = page::integer(page::member(map, "beat"));
    const auto beats = page::integer(page::member(map, "beats"));
    const auto string = page::integer(page::member(map, "string"));
    const auto strings = page::integer(page::member(map, "strings"));
    auto tuning = page::integers(page::member(map, "tuning"));
    if (!bar || !beat || !beats || !string || !strings || !tuning) return std::nullopt;
    // Tuning must hold one entry per string: 6 strings with 5 entries is refused. The sign is
    // tested first, because a negative count would turn into a huge size in the cast.
    if (*strings < 0 || tuning->size() != static_cast<std::size_t>(*strings)) return std::nullopt;

    Caret caret;
    caret.bar = *bar;
    caret.beat = *beat;
    caret.beats = *beats;
    caret.string = *string;
    caret.strings = *strings;
    caret.tuning = std::move(*tuning);
    // Fret and pitch may be absent, and stay none so that this can be told apart from a real 0.
    caret.fret = page::integer(page::member(map, "fret"));
    caret.pitch = page::integer(page::member(map, "pitch"));
    caret.notes = beatNotes(page::member(map, "notes"));
    caret.before = beatNotes(page::member(map, "before"));
    caret.after = beatNotes(page::member(map, "after"));
    // From here absent or unreadable values get plain defaults, except time, which stays none.
    caret.duration = page::integer(page::member(map, "duration")).value_or(4);
    caret.dots = page::integer(page::member(map, "dots")).value_or(0);
    caret.rest = page::boolean(page::member(map, "rest")).value_or(false);
    caret.techniques = techniqueSet(page::member(map, "techniques"));
    caret.time = page::number(page::member(map, "time"));
    caret.range = page::integer(page::member(map, "range")).value_or(0);
    caret.barFill = page::integer(page::member(map, "barFill")).value_or(0);
    return caret;
}

}  // namespace harmolade
