/*
 * Manages the memory that crosses the bridge: it checks the application's ranges, takes over or
 * allocates blocks, grows them and frees them. Moving or releasing leaves the source at the zero
 * buffer, whose null data free ignores, so a block keeps a single holder. Empty content gets no
 * allocation in zeroed and copyOf.
 */
#include "sync-engine/bridge/OwnedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace harmolade::engine::bridge {

namespace {

[[noreturn]] void noMemoryFor(std::uint64_t size) {
    throw std::runtime_error("no memory for a buffer of " + std::to_string(size) + " bytes");
}

}  // namespace

void checkBuffer(const BridgeBuffer& buffer) {
    if (buffer.len > buffer.capacity)
        throw BrokenBufferRule("a buffer's len (" + std::to_string(buffer.len) + ") is more than its capacity (" +
                               std::to_string(buffer.capacity) + ")");
    // Null data with capacity 8 and len 0 passes the first check and is refused here; the zero
    // buffer passes both.
    if (buffer.data == nullptr && (buffer.capacity != 0 || buffer.len != 0))
        throw BrokenBufferRule("a buffer without data has a capacity or a len");
}

void checkLentBytes(const BridgeLentBytes& bytes) {
    if (bytes.len < 0) throw BrokenBufferRule("lent bytes with a negative len (" + std::to_string(bytes.len) + ")");
    if (bytes.data == nullptr && bytes.len != 0) throw BrokenBufferRule("lent bytes without data have a len");
}

OwnedBuffer OwnedBuffer::adopt(BridgeBuffer buffer) {
    // Throws before a holder exists, so no destructor frees a range that broke a rule.
    checkBuffer(buffer);
    return OwnedBuffer(buffer);
}

OwnedBuffer OwnedBuffer::fromAllocation(std::uint8_t* data, std::size_t len, std::size_t capacity) noexcept {
    return OwnedBuffer(BridgeBuffer{capacity, len, data});
}

OwnedBuffer OwnedBuffer::zeroed(std::uint64_t size) {
    // calloc of 0 bytes may return null, which the check below would report as a lack of memory.
    if (size == 0) return {};
    // Where size_t is narrower than 64 bits, the cast below would cut the size short and give too
    // small a block.
    if (size > std::numeric_limits<std::size_t>::max()) noMemoryFor(size);
    auto* data = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (data == nullptr) noMemoryFor(size);
    return OwnedBuffer(BridgeBuffer{size, size, data});
}

OwnedBuffer OwnedBuffer::copyOf(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (data == nullptr) noMemoryFor(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    return OwnedBuffer(BridgeBuffer{bytes.size(), bytes.size(), data});
}

OwnedBuffer OwnedBuffer::copyOf(std::string_view text) {
    return copyOf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
    // Without this check, self-assignment would free the block and then keep the dangling pointer.
    if (this != &other) {
        std::free(buffer_.data);
        buffer_ = std::exchange(other.buffer_, zeroBuffer());
    }
    return *this;
}

OwnedBuffer::~OwnedBuffer() { std::free(buffer_.data); }

void OwnedBuffer::reserve(std::uint64_t additional) {
    // Compared by subtraction, because len + additional could wrap round to a small number and
    // seem to fit already.
    if (additional > std::numeric_limits<std::uint64_t>::max() - buffer_.len)
        throw std::length_error("a buffer cannot grow by " + std::to_string(additional) + " bytes");
    const std::uint64_t needed = buffer_.len + additional;
    if (needed <= buffer_.capacity) return;
    // Grows at least twofold, so that reserving a little at a time stays linear.
    const std::uint64_t doubled =
        buffer_.capacity <= std::numeric_limits<std::uint64_t>::max() / 2 ? buffer_.capacity * 2 : needed;
    // With len 10 and capacity 16, 4 more bytes fit as they are; 10 more need 20 and get 32; 100
    // more need 110 and get 110.
    std::uint64_t capacity = std::max(needed, doubled);
    if (capacity > std::numeric_limits<std::size_t>::max()) noMemoryFor(capacity);
    void* grown = std::realloc(buffer_.data, static_cast<std::size_t>(capacity));
    if (grown == nullptr && capacity != needed) {
        capacity = needed;  // the doubled size may be what failed
        grown = std::realloc(buffer_.data, static_cast<std::size_t>(capacity));
    }
    // A failed realloc leaves the old block valid and buffer_ is still unchanged, so the holder
    // keeps its contents when this throws.
    if (grown == nullptr) noMemoryFor(needed);
    buffer_.data = static_cast<std::uint8_t*>(grown);
    buffer_.capacity = capacity;
}

BridgeBuffer OwnedBuffer::release() noexcept { return std::exchange(buffer_, zeroBuffer()); }

}  // namespace harmolade::engine::bridge
