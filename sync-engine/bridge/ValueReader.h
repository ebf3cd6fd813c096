#pragma once
// Reads values in the bridge's byte encoding from bytes the application sent. Every read checks the
// bytes remaining before it takes any; a malformed value throws BridgeReadError with the reason, which
// the caller turns into its own failure text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace harmolade::engine::bridge {

class BridgeReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ValueReader {
public:
    explicit ValueReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t readU8();
    std::int32_t readI32();
    // A byte count or item count, which must not be negative.
    std::size_t readCount();
    // The next `count` bytes.
    std::span<const std::uint8_t> take(std::size_t count);

    std::size_t remaining() const { return bytes_.size() - position_; }
    // Fails with "junk data left in buffer after lifting (count: <n>)" unless every byte was read.
    void expectEnd() const;

private:
    void require(std::size_t count) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace harmolade::engine::bridge
