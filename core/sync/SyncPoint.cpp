/*
 * Filters sync points, converts them to and from JSON and hashes them.
 */
#include "core/sync/SyncPoint.h"

#include "core/Hash.h"

namespace harmolade {

std::vector<SyncPoint> pinned(const std::vector<SyncPoint>& points) {
    std::vector<SyncPoint> result;
    // An automatic value of false counts as pinned, just like an absent one.
    for (const auto& p : points)
        if (p.isPinned()) result.push_back(p);
    return result;
}

json::OrderedJson toJson(const SyncPoint& point) {
    json::OrderedJson object = json::OrderedJson::object();
    object["audioTime"] = point.audioTime;
    object["tabTime"] = point.tabTime;
    // Absent values are left out rather than written as null or false, because equality tells an
    // absent automatic from a false one.
    if (point.bar) object["bar"] = *point.bar;
    if (point.automatic) object["automatic"] = *point.automatic;
    return object;
}

SyncPoint syncPointFromJson(const json::Json& object) {
    json::requireObject(object, "syncPoint");
    SyncPoint point;
    point.audioTime = json::toDouble(json::required(object, "audioTime"), "audioTime");
    point.tabTime = json::toDouble(json::required(object, "tabTime"), "tabTime");
    point.bar = json::optionalValue<int>(object, "bar", json::toInt);
    point.automatic = json::optionalValue<bool>(object, "automatic", json::toBool);
    return point;
}

}  // namespace harmolade

// Takes in the four fields that the defaulted equality compares. A field that equality ignored
// must stay out, or equal points could hash differently.
std::size_t std::hash<harmolade::SyncPoint>::operator()(const harmolade::SyncPoint& p) const noexcept {
    return harmolade::hashing::all(p.audioTime, p.tabTime, p.bar, p.automatic);
}
