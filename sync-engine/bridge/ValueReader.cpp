/*
 * Walks a span of bytes with one position, which moves forward only after require has confirmed
 * enough bytes, so a read that runs short consumes nothing and remaining() cannot wrap below zero.
 */
#include "sync-engine/bridge/ValueReader.h"

#include <string>

namespace harmolade::engine::bridge {

void ValueReader::require(std::size_t count) const {
    if (remaining() < count)
        throw BridgeReadError("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " +
                              std::to_string(count) + ")");
}

std::uint8_t ValueReader::readU8() {
    require(1);
    return bytes_[position_++];
}

std::int32_t ValueReader::readI32() {
    require(4);
    // Most significant byte first: the bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
    const std::uint32_t bits = std::uint32_t{bytes_[position_]} << 24 | std::uint32_t{bytes_[position_ + 1]} << 16 |
                               std::uint32_t{bytes_[position_ + 2]} << 8 | std::uint32_t{bytes_[position_ + 3]};
    position_ += 4;
    return static_cast<std::int32_t>(bits);
}

std::size_t ValueReader::readCount() {
    const std::int32_t count = readI32();
    // Refused before the cast, which would turn -1 into the largest size_t.
    if (count < 0) throw BridgeReadError("a count or length of " + std::to_string(count) + " is negative");
    return static_cast<std::size_t>(count);
}

std::span<const std::uint8_t> ValueReader::take(std::size_t count) {
    require(count);
    // A view into the reader's bytes, not a copy, so it is valid only as long as they are.
    const auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
}

void ValueReader::expectEnd() const {
    if (remaining() != 0)
        throw BridgeReadError("junk data left in buffer after lifting (count: " + std::to_string(remaining()) + ")");
}

}  // namespace harmolade::engine::bridge
