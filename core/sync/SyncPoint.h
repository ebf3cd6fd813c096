#pragma once
// One link between a moment of the recording and a moment of the tab.

#include <optional>
#include <vector>

#include "core/JsonCoding.h"

namespace harmolade {

struct SyncPoint {
    double audioTime = 0;  // seconds in the recording
    double tabTime = 0;    // seconds on the tab's time line
    std::optional<int> bar;         // the tab bar it was set on, when known
    std::optional<bool> automatic;  // true: placed by automatic sync; absent: set by the user

    // User points carry no `automatic` value at all; automatic ones carry true.
    static SyncPoint make(double audioTime, double tabTime, std::optional<int> bar = std::nullopt,
                          bool automatic = false) {
        return SyncPoint{audioTime, tabTime, bar, automatic ? std::optional<bool>(true) : std::nullopt};
    }

    bool isAutomatic() const { return automatic.value_or(false); }
    bool isPinned() const { return !isAutomatic(); }

    bool operator==(const SyncPoint&) const = default;
};

// The points set by the user (not automatic), in their order.
std::vector<SyncPoint> pinned(const std::vector<SyncPoint>& points);

json::OrderedJson toJson(const SyncPoint& point);
// Throws json::JsonDecodeError.
SyncPoint syncPointFromJson(const json::Json& object);

}  // namespace harmolade

template <>
struct std::hash<harmolade::SyncPoint> {
    std::size_t operator()(const harmolade::SyncPoint& p) const noexcept;
};
