#pragma once
// Reading the JSON replies of media servers: every value is checked for its type, and a value of
// another type counts as missing.

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/JsonCoding.h"

namespace harmolade::sourcing {

// The body as JSON; nothing when it does not parse.
std::optional<json::Json> parsedJson(const QByteArray& body);

// The member of that name when `object` is an object that has one; else null.
const json::Json* member(const json::Json& object, const char* key);
// The member when it is a string, an object, a number (never a Boolean), or a Boolean; else nothing.
std::optional<QString> textMember(const json::Json& object, const char* key);
const json::Json* objectMember(const json::Json& object, const char* key);
std::optional<double> numberMember(const json::Json& object, const char* key);
std::optional<bool> boolMember(const json::Json& object, const char* key);
// A whole number, also when written as a float without a fraction.
std::optional<std::int64_t> wholeNumberMember(const json::Json& object, const char* key);
// A string, or an integer written in decimal (the two forms servers use for identifiers).
std::optional<QString> identifierMember(const json::Json& object, const char* key);

// The entries of `value` when it is an array whose entries are all objects; otherwise none.
std::vector<json::Json> objectsIn(const json::Json* value);

}  // namespace harmolade::sourcing
