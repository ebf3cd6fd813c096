/*
 * Builds a picked note from a page message by reading each field strictly, then deciding which
 * ones it can do without.
 */
#include "app/notation/PickedNote.h"

#include "app/notation/PageValues.h"

namespace harmolade {

std::optional<PickedNote> PickedNote::fromPage(const json::Json& message) {
    const auto string = page::integer(page::member(message, "string"));
    const auto fret = page::integer(page::member(message, "fret"));
    const auto pitch = page::integer(page::member(message, "pitch"));
    auto tuning = page::integers(page::member(message, "tuning"));
    if (!string || !fret || !pitch || !tuning) return std::nullopt;
    PickedNote note;
    note.string = *string;
    note.fret = *fret;
    note.pitch = *pitch;
    note.tuning = std::move(*tuning);
    // These three may be missing: the bar falls back to 0 and the other strings to an empty list,
    // while the time stays unset.
    note.bar = page::integer(page::member(message, "bar")).value_or(0);
    note.tabTime = page::number(page::member(message, "time"));
    note.otherStrings = page::integers(page::member(message, "others")).value_or(std::vector<int>{});
    return note;
}

}  // namespace harmolade
