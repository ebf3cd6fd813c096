#include "core/JsonCoding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace harmolade::json {

namespace {

[[noreturn]] void fail(std::string_view key, std::string_view what) {
    throw JsonDecodeError("\"" + std::string(key) + "\": " + std::string(what));
}

// Recurses through arrays and objects, so one infinity or NaN at any depth rejects the whole
// record; integers, texts, Booleans and null pass.
template <class J>
bool allFinite(const J& value) {
    switch (value.type()) {
    case nlohmann::detail::value_t::number_float:
        return std::isfinite(value.template get<double>());
    case nlohmann::detail::value_t::array:
    case nlohmann::detail::value_t::object:
        for (const auto& element : value)
            if (!allFinite(element)) return false;
        return true;
    default:
        return true;
    }
}

}  // namespace

void requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) fail(what, "expected an object");
}

const Json& required(const Json& object, std::string_view key) {
    const Json* member = optional(object, key);
    if (!member) fail(key, "missing");
    return *member;
}

const Json* optional(const Json& object, std::string_view key) {
    // When `object` is something else, the error names the member being looked up, not the value
    // of the wrong type.
    requireObject(object, key);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // The pointer refers into `object`, so it is valid only as long as that tree lives and the
    // member stays in place.
    return &*it;
}

double toDouble(const Json& value, std::string_view key) {
    if (!value.is_number()) fail(key, "expected a number");
    return value.get<double>();
}

float toFloat(const Json& value, std::string_view key) {
    const double d = toDouble(value, key);
    // Checked before the cast, since converting a double beyond the float range is undefined: 1e39
    // fails here, while 0.1 passes and is merely rounded.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        fail(key, "number out of range");
    return static_cast<float>(d);
}

std::int64_t toInteger(const Json& value, std::string_view key) {
    if (value.is_number_integer()) {
        // An unsigned value above the signed maximum, such as 9223372036854775808, would wrap to a
        // negative number in the read below.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(key, "integer out of range");
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // A whole number written with a fraction part (3.0) is still that integer.
        const double d = value.get<double>();
        // The bound lies just under 2^63 (about 9.223e18), which keeps the cast defined.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
        fail(key, "expected an integer");
    }
    fail(key, "expected an integer");
}

int toInt(const Json& value, std::string_view key) {
    const std::int64_t i = toInteger(value, key);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) fail(key, "integer out of range");
    return static_cast<int>(i);
}

bool toBool(const Json& value, std::string_view key) {
    if (!value.is_boolean()) fail(key, "expected true or false");
    return value.get<bool>();
}

std::string toText(const Json& value, std::string_view key) {
    if (!value.is_string()) fail(key, "expected a string");
    return value.get<std::string>();
}

Uuid toUuid(const Json& value, std::string_view key) {
    auto uuid = Uuid::parse(toText(value, key));
    if (!uuid) fail(key, "not a UUID");
    return *uuid;
}

Date toDate(const Json& value, std::string_view key) { return Date{toDouble(value, key)}; }

// Goes through text, because a plain cast of 1.1f gives 1.10000002384…; its shortest digits "1.1",
// read back as a double, give 1.1. to_chars writes no terminator, so one is added for strtod.
double widenedFloat(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return static_cast<double>(value);
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw JsonDecodeError(std::string("malformed JSON: ") + e.what());
    }
}

Result<std::string> encodeJson(const OrderedJson& value, int indent) {
    if (!allFinite(value)) return makeError("json", "A number that is not finite cannot be written.");
    try {
        return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return makeError("json", "Text that is not valid UTF-8 cannot be written.");
    }
}

}  // namespace harmolade::json
