#pragma once
// The span of one bar as the tab is played (repeats written out), in seconds of tab time.

#include <optional>

#include "core/JsonCoding.h"

namespace harmolade {

struct PlayedBar {
    double start = 0;
    double end = 0;
    int bar = 0;  // 0-based

    bool operator==(const PlayedBar&) const = default;

    // {"time", "end", "bar"} of the page's bar list; none when one is missing or of another kind.
    static std::optional<PlayedBar> fromPage(const json::Json& object);
};

}  // namespace harmolade
