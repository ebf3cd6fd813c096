/*
 * Turns a word fix into a JSON object with the keys "start" and "text" and back, so the key names
 * in both directions have to match. The hash covers the same two fields that equality compares.
 */
#include "core/words/WordFix.h"

#include "core/Hash.h"

namespace harmolade {

json::OrderedJson toJson(const WordFix& fix) {
    json::OrderedJson object = json::OrderedJson::object();
    object["start"] = fix.start;
    object["text"] = fix.text;
    return object;
}

WordFix wordFixFromJson(const json::Json& object) {
    json::requireObject(object, "wordFix");
    return WordFix{json::toDouble(json::required(object, "start"), "start"),
                   json::toText(json::required(object, "text"), "text")};
}

}  // namespace harmolade

std::size_t std::hash<harmolade::WordFix>::operator()(const harmolade::WordFix& f) const noexcept {
    return harmolade::hashing::all(f.start, f.text);
}
