#pragma once
// The user's fix of one word of a song: a new text at a time, or its removal (empty text).

#include <string>

#include "core/JsonCoding.h"

namespace harmolade {

struct WordFix {
    double start = 0;  // seconds
    std::string text;  // empty: the word is removed

    bool operator==(const WordFix&) const = default;
};

json::OrderedJson toJson(const WordFix& fix);
WordFix wordFixFromJson(const json::Json& object);  // throws json::JsonDecodeError

}  // namespace harmolade

template <>
struct std::hash<harmolade::WordFix> {
    std::size_t operator()(const harmolade::WordFix& f) const noexcept;
};
