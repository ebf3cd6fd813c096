/*
 * Reads a played bar from the page's object, where the key "time" holds the start, and accepts it
 * only with all three values.
 */
#include "app/notation/PlayedBar.h"

#include "app/notation/PageValues.h"

namespace harmolade {

std::optional<PlayedBar> PlayedBar::fromPage(const json::Json& object) {
    const auto start = page::number(page::member(object, "time"));
    const auto end = page::number(page::member(object, "end"));
    const auto bar = page::integer(page::member(object, "bar"));
    if (!start || !end || !bar) return std::nullopt;
    return PlayedBar{*start, *end, *bar};
}

}  // namespace harmolade
