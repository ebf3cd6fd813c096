#pragma once
// Texts the engine makes from outside bytes (a peer's JSON, an application's failure) are always valid
// UTF-8, so they can cross the bridge and end up in a log line as they are.

#include <string>
#include <string_view>

namespace harmolade::engine {

// Valid UTF-8 stays; every invalid sequence becomes U+FFFD.
std::string validUtf8(std::string_view text);

// Whether `text` is UTF-8 throughout: no stray continuation bytes, overlong forms, surrogates or code
// points beyond U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace harmolade::engine
