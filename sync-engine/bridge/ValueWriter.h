#pragma once
// Writes values in the bridge's byte encoding (big-endian) straight into a buffer of the engine's own,
// which finish() hands over without a copy. A string, byte sequence or list whose length does not fit
// in a non-negative i32 cannot be written: that throws std::length_error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sync-engine/bridge/OwnedBuffer.h"

namespace harmolade::engine::bridge {

class ValueWriter {
public:
    ValueWriter() = default;
    explicit ValueWriter(std::size_t expectedSize) { ensure(expectedSize); }
    ValueWriter(const ValueWriter&) = delete;
    ValueWriter& operator=(const ValueWriter&) = delete;
    ~ValueWriter();

    void writeU8(std::uint8_t value);
    void writeI32(std::int32_t value);
    // A byte count or item count: an i32 that is never negative.
    void writeCount(std::size_t count);
    void writeRaw(std::span<const std::uint8_t> bytes);
    void writeRaw(std::string_view text);

    std::size_t size() const { return len_; }
    // The bytes written, as a buffer whose capacity may exceed its len.
    OwnedBuffer finish() &&;

private:
    void ensure(std::size_t more);

    std::uint8_t* data_ = nullptr;
    std::size_t len_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace harmolade::engine::bridge
