#pragma once
// Strict reading and checked writing of JSON records.
//
// Readers throw JsonDecodeError naming the key that failed; each record's decoder catches it at its
// boundary and returns a Result. Writers go through encodeJson, which refuses non-finite numbers
// (nlohmann would write them as null) and invalid UTF-8.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"

namespace harmolade::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The member, or a failure when it is missing or null.
const Json& required(const Json& object, std::string_view key);
// The member, or nullptr when it is missing or null. Throws when `object` is not an object.
const Json* optional(const Json& object, std::string_view key);
void requireObject(const Json& value, std::string_view what);

// Exact-type conversions: a number is never read as a Boolean, a fraction never as an integer.
double toDouble(const Json& value, std::string_view key);
float toFloat(const Json& value, std::string_view key);
std::int64_t toInteger(const Json& value, std::string_view key);
int toInt(const Json& value, std::string_view key);
bool toBool(const Json& value, std::string_view key);
std::string toText(const Json& value, std::string_view key);
Uuid toUuid(const Json& value, std::string_view key);
Date toDate(const Json& value, std::string_view key);

template <class T, class Convert>
std::optional<T> optionalValue(const Json& object, std::string_view key, Convert convert) {
    const Json* member = optional(object, key);
    if (!member) return std::nullopt;
    return convert(*member, key);
}

// A 32-bit float as the double with its shortest decimal form, so 1.1f is written "1.1".
double widenedFloat(float value);

// Parses text into a tree; malformed text throws JsonDecodeError.
Json parse(std::string_view text);

// Compact (indent < 0) or indented text of a record; fails on non-finite numbers and invalid UTF-8.
Result<std::string> encodeJson(const OrderedJson& value, int indent = -1);

}  // namespace harmolade::json
