/*
 * Turns bytes into spaced uppercase hex and back, so tests can write and compare encoded buffers
 * as readable text.
 */
#pragma once
// Bytes written as the tests spell them: "00 00 00 03 61 62 63".

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace harmolade::engine::test {

inline std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Two digits and a separator make a step of 3: "61 62" is read at 0 and 3. Empty text gives no
    // bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace harmolade::engine::test
