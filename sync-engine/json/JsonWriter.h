#pragma once
// The one way the engine writes JSON: compact, keys in the order they were added, an absent optional
// as null. nlohmann escapes only the quote, the backslash and control characters (\b \t \n \f \r,
// the others as \u00xx) and writes "/", U+007F and all non-ASCII text as it is. Invalid UTF-8 from
// the application becomes U+FFFD, so writing never fails partway.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace harmolade::engine::json {

using OrderedJson = nlohmann::ordered_json;

std::string compactText(const OrderedJson& value);

inline OrderedJson orNull(const std::optional<std::string>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace harmolade::engine::json
