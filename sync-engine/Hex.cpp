/*
 * Translates between bytes and lower-case hex, two digits per byte with the high half first.
 */
#include "sync-engine/Hex.h"

namespace harmolade::engine {

namespace {

constexpr char digits[] = "0123456789abcdef";

// Gives -1 for any other character, upper-case A to F included.
int lowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string toLowerHex(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> fromLowerHex(std::string_view text) {
    // Empty text passes and gives an empty vector, not nullopt.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = lowerHexValue(text[2 * i]);
        const int low = lowerHexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "3f" gives 3 and 15, so 3 << 4 | 15 = 63.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

}  // namespace harmolade::engine
