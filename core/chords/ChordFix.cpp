/*
 * Converts the user's chord corrections to and from JSON and hashes them, passing the label
 * through as plain text without parsing it.
 */
#include "core/chords/ChordFix.h"

#include "core/Hash.h"

namespace harmolade {

json::OrderedJson toJson(const ChordFix& fix) {
    json::OrderedJson object = json::OrderedJson::object();
    object["start"] = fix.start;
    object["end"] = fix.end;
    object["label"] = fix.label;
    return object;
}

ChordFix chordFixFromJson(const json::Json& object) {
    json::requireObject(object, "chordFix");
    return ChordFix{json::toDouble(json::required(object, "start"), "start"),
                    json::toDouble(json::required(object, "end"), "end"),
                    json::toText(json::required(object, "label"), "label")};
}

}  // namespace harmolade

// Covers the same three fields that the defaulted equality compares, so equal fixes hash alike.
std::size_t std::hash<harmolade::ChordFix>::operator()(const harmolade::ChordFix& f) const noexcept {
    return harmolade::hashing::all(f.start, f.end, f.label);
}
