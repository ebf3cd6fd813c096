/*
 * Converts decoded chord spans to and from JSON, keeping times and label text as they are.
 */
#include "core/chords/ChordSegment.h"

namespace harmolade::ChordDecoder {

json::OrderedJson toJson(const Segment& segment) {
    json::OrderedJson object = json::OrderedJson::object();
    object["start"] = segment.start;
    object["end"] = segment.end;
    object["label"] = segment.label;
    return object;
}

Segment segmentFromJson(const json::Json& object) {
    // Checked first, so the key lookups below run only on an object; a missing key is an error,
    // not a default.
    json::requireObject(object, "chord");
    return Segment{json::toDouble(json::required(object, "start"), "start"),
                   json::toDouble(json::required(object, "end"), "end"),
                   json::toText(json::required(object, "label"), "label")};
}

}  // namespace harmolade::ChordDecoder
