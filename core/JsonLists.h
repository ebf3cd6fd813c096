/*
 * Reads and writes whole lists by applying a caller's converter to each element. optionalSet works
 * through optionalList, and that through toList, so a bad element throws out of all three, while
 * an absent or null member gives nullopt and an empty array an empty container.
 */
#pragma once
// Lists inside JSON records: strict readers (throwing json::JsonDecodeError) and writers.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/JsonCoding.h"

namespace harmolade::json {

// `decode` gets the element without the key, so an error it throws names only what it supplies
// itself.
template <class T, class Decode>
std::vector<T> toList(const Json& value, std::string_view key, Decode decode) {
    if (!value.is_array()) throw JsonDecodeError("\"" + std::string(key) + "\": expected an array");
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(decode(element));
    return list;
}

template <class T, class Decode>
std::optional<std::vector<T>> optionalList(const Json& object, std::string_view key, Decode decode) {
    const Json* member = optional(object, key);
    if (!member) return std::nullopt;
    return toList<T>(*member, key, decode);
}

template <class T, class Decode>
std::optional<std::set<T>> optionalSet(const Json& object, std::string_view key, Decode decode) {
    auto list = optionalList<T>(object, key, decode);
    if (!list) return std::nullopt;
    // Duplicates collapse without an error: [3, 1, 3] becomes {1, 3}.
    return std::set<T>(list->begin(), list->end());
}

// Records with their own toJson.
template <class T>
OrderedJson toArray(const std::vector<T>& list) {
    // Starting from an explicit array makes an empty list come out as [] and not null.
    OrderedJson array = OrderedJson::array();
    for (const auto& element : list) array.push_back(toJson(element));
    return array;
}

// Plain values: numbers, texts.
template <class Container>
OrderedJson toPlainArray(const Container& values) {
    OrderedJson array = OrderedJson::array();
    for (const auto& v : values) array.push_back(v);
    return array;
}

}  // namespace harmolade::json
