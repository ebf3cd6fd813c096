#pragma once
// A BridgeBuffer held by the engine: released when the holder ends, unless handed over with release().
// Every buffer's memory comes from malloc/realloc and goes back with free, whichever entry made it, so
// the writer's own allocation can be handed to the application as it stands.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::bridge {

// A buffer or lent byte range from the application that breaks one of its rules; the text names the
// rule. Nothing is read through such a range and it is never released.
class BrokenBufferRule : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// len at most capacity; null data only with capacity and len both 0.
void checkBuffer(const BridgeBuffer& buffer);
// len not negative; null data only with len 0.
void checkLentBytes(const BridgeLentBytes& bytes);

constexpr BridgeBuffer zeroBuffer() { return BridgeBuffer{0, 0, nullptr}; }

class OwnedBuffer {
public:
    OwnedBuffer() = default;
    // Takes over a buffer from the application after checking its rules (throws BrokenBufferRule, and
    // then the buffer stays the caller's).
    static OwnedBuffer adopt(BridgeBuffer buffer);
    // Takes over memory the engine allocated with malloc: `capacity` bytes, the first `len` in use.
    static OwnedBuffer fromAllocation(std::uint8_t* data, std::size_t len, std::size_t capacity) noexcept;
    // `size` zero bytes; no memory at all for size 0.
    static OwnedBuffer zeroed(std::uint64_t size);
    static OwnedBuffer copyOf(std::span<const std::uint8_t> bytes);
    static OwnedBuffer copyOf(std::string_view text);

    OwnedBuffer(OwnedBuffer&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = zeroBuffer(); }
    OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer();

    // Makes room for `additional` more bytes after len; the bytes in use stay.
    void reserve(std::uint64_t additional);

    std::span<const std::uint8_t> bytes() const { return {buffer_.data, static_cast<std::size_t>(buffer_.len)}; }
    std::uint64_t size() const { return buffer_.len; }
    std::uint64_t capacity() const { return buffer_.capacity; }

    // Hands the buffer over; this holder is empty afterwards.
    BridgeBuffer release() noexcept;

private:
    explicit OwnedBuffer(BridgeBuffer buffer) : buffer_(buffer) {}
    BridgeBuffer buffer_ = zeroBuffer();
};

}  // namespace harmolade::engine::bridge
