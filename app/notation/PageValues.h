#pragma once
// Strict reading of the values in the notation page's messages and answers. A value of another kind
// counts as missing: an integer is a number without a fraction, a Boolean is never a number, a list
// holds only values of its kind. Nothing here throws.

#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "core/JsonCoding.h"

namespace harmolade::page {

using Json = json::Json;

// The member `key` of an object, or none when `object` is not an object or lacks it.
const Json* member(const Json& object, std::string_view key);

std::optional<int> integer(const Json* value);
std::optional<double> number(const Json* value);
std::optional<bool> boolean(const Json* value);
std::optional<QString> text(const Json* value);
std::optional<std::vector<int>> integers(const Json* value);
std::optional<std::vector<double>> numbers(const Json* value);

// Standard Base64, padded, without line breaks or anything else outside its alphabet.
std::optional<QByteArray> strictBase64(QByteArrayView text);

}  // namespace harmolade::page
