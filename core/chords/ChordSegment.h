#pragma once
// One decoded chord span, as the analysis record stores it.

#include <string>

#include "core/JsonCoding.h"

namespace harmolade::ChordDecoder {

struct Segment {
    double start = 0;   // seconds from the start of the recording
    double end = 0;     // seconds, exclusive
    std::string label;  // chord label text: "N" or an entry of the vocabulary

    bool operator==(const Segment&) const = default;
};

// {"start":…,"end":…,"label":…} in that order.
json::OrderedJson toJson(const Segment& segment);
// All three keys required; others ignored. Throws json::JsonDecodeError.
Segment segmentFromJson(const json::Json& object);

}  // namespace harmolade::ChordDecoder
