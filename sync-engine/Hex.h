#pragma once
// Lower-case hexadecimal text of bytes, the form every id and digest of the engine is shown in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harmolade::engine {

std::string toLowerHex(std::span<const std::uint8_t> bytes);

// The bytes of an even number of lower-case hexadecimal digits; nothing for any other text.
std::optional<std::vector<std::uint8_t>> fromLowerHex(std::string_view text);

}  // namespace harmolade::engine
