#pragma once
// The user's correction of the chord over one span of the recording.

#include <string>

#include "core/JsonCoding.h"

namespace harmolade {

struct ChordFix {
    double start = 0;   // seconds in the recording
    double end = 0;     // a fix that does not end after its start changes nothing
    std::string label;  // chord label text; not checked here

    bool operator==(const ChordFix&) const = default;
};

json::OrderedJson toJson(const ChordFix& fix);
// Throws json::JsonDecodeError.
ChordFix chordFixFromJson(const json::Json& object);

}  // namespace harmolade

template <>
struct std::hash<harmolade::ChordFix> {
    std::size_t operator()(const harmolade::ChordFix& f) const noexcept;
};
