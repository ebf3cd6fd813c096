/*
 * Builds a section from one JSON object, reading all three values before making anything, so no
 * section is ever left half filled.
 */
#include "app/notation/TabSection.h"

#include "app/notation/PageValues.h"

namespace harmolade {

std::optional<TabSection> TabSection::fromPage(const json::Json& object) {
    const auto bar = page::integer(page::member(object, "bar"));
    auto name = page::text(page::member(object, "name"));
    const auto time = page::number(page::member(object, "time"));
    if (!bar || !name || !time) return std::nullopt;
    return TabSection{*bar, std::move(*name), *time};
}

}  // namespace harmolade
