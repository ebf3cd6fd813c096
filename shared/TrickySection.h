#pragma once
// A span of bars the user marked as hard to play, with its practice history.

#include <cstdint>
#include <optional>
#include <string>

#include "core/Date.h"
#include "core/JsonCoding.h"
#include "core/Uuid.h"

namespace harmolade {

struct TrickySection {
    Uuid id;
    // Bars count from 0. Stored records may hold any 64-bit number; views clamp what they draw.
    std::int64_t firstBar = 0;
    std::int64_t lastBar = 0;
    std::optional<std::string> name;
    Date markedAt;
    std::optional<Date> resolvedAt;
    std::int64_t loops = 0;
    std::optional<float> bestRate;

    bool isOpen() const { return !resolvedAt.has_value(); }
    // The row title: "Bar 5", "Bars 9–12", "Chorus · bars 9–12" (bars shown counted from 1).
    std::string label() const;

    bool operator==(const TrickySection&) const = default;
};

// A stored bar number as the tab views take it: a tab's bars fit an int, a damaged record's need not.
int clampedBar(std::int64_t bar);

json::OrderedJson toJson(const TrickySection& section);
TrickySection trickySectionFromJson(const json::Json& object);  // throws json::JsonDecodeError

}  // namespace harmolade

template <>
struct std::hash<harmolade::TrickySection> {
    std::size_t operator()(const harmolade::TrickySection& s) const noexcept;
};
