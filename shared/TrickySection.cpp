/*
 * Turns a marked range of bars into a display label, JSON and a hash. The two JSON functions
 * mirror each other key by key: optional fields are written only when set and read as optional,
 * while the others are required. Bars are stored counting from 0 and shown counting from 1.
 */
#include "shared/TrickySection.h"

#include <algorithm>
#include <limits>

#include "core/Hash.h"

namespace harmolade {

std::string TrickySection::label() const {
    // Counted from 1 without overflowing: the largest stored bar number shows as one more.
    const auto shown = [](std::int64_t bar) {
        // Adding 1 to the signed maximum would be undefined, so the sum is made unsigned and shows
        // 9223372036854775808.
        if (bar == std::numeric_limits<std::int64_t>::max()) return std::to_string(static_cast<std::uint64_t>(bar) + 1);
        return std::to_string(bar + 1);
    };
    const std::string first = shown(firstBar);
    const std::string last = shown(lastBar);
    // Bars 4 to 7 show as "Bars 5–8", or as "Solo · bars 5–8" with the name "Solo"; bar 4 alone
    // shows as "Bar 5".
    const std::string numbers = firstBar == lastBar ? first : first + "\u2013" + last;
    const char* word = firstBar == lastBar ? "bar " : "bars ";
    if (name) return *name + " \u00b7 " + word + numbers;
    return (firstBar == lastBar ? "Bar " : "Bars ") + numbers;
}

int clampedBar(std::int64_t bar) {
    // The clamp is done in 64 bits, before the cast, so with a 32-bit int 3000000000 becomes
    // 2147483647 instead of a wrapped value.
    return static_cast<int>(std::clamp<std::int64_t>(bar, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

json::OrderedJson toJson(const TrickySection& section) {
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = section.id.toString();
    object["firstBar"] = section.firstBar;
    object["lastBar"] = section.lastBar;
    if (section.name) object["name"] = *section.name;
    // Dates are stored as the bare number relative to the reference date, and toDate turns it back
    // when reading.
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
    s.firstBar = toInteger(required(object, "firstBar"), "firstBar");
    s.lastBar = toInteger(required(object, "lastBar"), "lastBar");
    s.name = optionalValue<std::string>(object, "name", toText);
    s.markedAt = toDate(required(object, "markedAt"), "markedAt");
    s.resolvedAt = optionalValue<Date>(object, "resolvedAt", toDate);
    s.loops = toInteger(required(object, "loops"), "loops");
    s.bestRate = optionalValue<float>(object, "bestRate", toFloat);
    return s;
}

}  // namespace harmolade

std::size_t std::hash<harmolade::TrickySection>::operator()(const harmolade::TrickySection& s) const noexcept {
    // Takes in the same eight fields that the JSON carries. Sections that compare equal must hash
    // equal, so a field that equality ignores may not be added here.
    return harmolade::hashing::all(s.id, s.firstBar, s.lastBar, s.name, s.markedAt, s.resolvedAt, s.loops,
                                   s.bestRate);
}
