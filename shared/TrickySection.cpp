#include "shared/TrickySection.h"

#include "core/Hash.h"

namespace harmolade {

std::string TrickySection::label() const {
    // Widened first, so that the largest stored bar number still shows one more.
    const std::string first = std::to_string(static_cast<long long>(firstBar) + 1);
    const std::string last = std::to_string(static_cast<long long>(lastBar) + 1);
    const std::string numbers = firstBar == lastBar ? first : first + "\u2013" + last;
    const char* word = firstBar == lastBar ? "bar " : "bars ";
    if (name) return *name + " \u00b7 " + word + numbers;
    return (firstBar == lastBar ? "Bar " : "Bars ") + numbers;
}

json::OrderedJson toJson(const TrickySection& section) {
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = section.id.toString();
    object["firstBar"] = section.firstBar;
    object["lastBar"] = section.lastBar;
    if (section.name) object["name"] = *section.name;
    object["markedAt"] = section.markedAt.sinceReferenceDate;
    if (section.resolvedAt) object["resolvedAt"] = section.resolvedAt->sinceReferenceDate;
    object["loops"] = section.loops;
    if (section.bestRate) object["bestRate"] = json::widenedFloat(*section.bestRate);
    return object;
}

TrickySection trickySectionFromJson(const json::Json& object) {
    using namespace json;
    requireObject(object, "trickySection");
    TrickySection s;
    s.id = toUuid(required(object, "id"), "id");
    s.firstBar = toInt(required(object, "firstBar"), "firstBar");
    s.lastBar = toInt(required(object, "lastBar"), "lastBar");
    s.name = optionalValue<std::string>(object, "name", toText);
    s.markedAt = toDate(required(object, "markedAt"), "markedAt");
    s.resolvedAt = optionalValue<Date>(object, "resolvedAt", toDate);
    s.loops = toInt(required(object, "loops"), "loops");
    s.bestRate = optionalValue<float>(object, "bestRate", toFloat);
    return s;
}

}  // namespace harmolade

std::size_t std::hash<harmolade::TrickySection>::operator()(const harmolade::TrickySection& s) const noexcept {
    return harmolade::hashing::all(s.id, s.firstBar, s.lastBar, s.name, s.markedAt, s.resolvedAt, s.loops,
                                   s.bestRate);
}
