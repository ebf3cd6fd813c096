#pragma once
// JSON text as the other devices' writer makes it with pretty printing and sorted keys: two-space indents,
// one member per line, " : " between key and value, keys in byte order, and "/" escaped as "\/".

#include <string>

#include "core/JsonCoding.h"

namespace harmolade::songfile {

// Fails like json::encodeJson on non-finite numbers and invalid UTF-8.
Result<std::string> prettySortedJson(const json::OrderedJson& value);

}  // namespace harmolade::songfile
