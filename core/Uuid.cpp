/*
 * Creates, reads and writes identifiers as 16 bytes kept in text order, so parse and toString undo
 * each other apart from letter case. random draws from one generator shared by all threads, and
 * the hash covers the same bytes that equality compares.
 */
#include "core/Uuid.h"

#include <mutex>
#include <random>

namespace harmolade {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    {
        // Drawing changes the shared generator's state, so both 64-bit words are taken under the
        // lock; the bits set afterwards belong to a local array.
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < 16; i += 8) {
            std::uint64_t word = engine();
            for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // Reading i + 1 stays in bounds: the dashes fall between whole pairs, so the last pair
        // starts at 34. The pairs number 4 + 2 + 2 + 2 + 6, which fills exactly 16 bytes.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0 || isDashPosition(i + 1)) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where parse
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes_[i] >> 4]);
        text.push_back(kDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNull() const {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

}  // namespace harmolade

std::size_t std::hash<harmolade::Uuid>::operator()(const harmolade::Uuid& u) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    // Multiplying after each xor makes the result depend on byte order; the unsigned product wraps
    // by definition.
    for (auto b : u.bytes()) h = (h ^ b) * 1099511628211ULL;
    return h;
}
