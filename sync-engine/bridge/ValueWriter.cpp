/*
 * Builds the bridge's byte encoding in one growing block and gives that block away as an
 * OwnedBuffer without copying it. Bytes are stored only after ensure has made room for them.
 * finish empties the writer, so its destructor then has nothing to free.
 */
#include "sync-engine/bridge/ValueWriter.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace harmolade::engine::bridge {

void ValueWriter::ensure(std::size_t more) {
    // len_ stays at or below capacity_, so this subtraction cannot wrap.
    if (more <= capacity_ - len_) return;
    if (more > std::numeric_limits<std::size_t>::max() - len_) throw std::bad_alloc();
    const std::size_t needed = len_ + more;
    // Doubles from at least 64: with 60 of 64 bytes used, 10 more need 70 and get 128.
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_;
    while (capacity < needed) capacity = capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : capacity * 2;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();  // the old block is still ours
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
}

ValueWriter::~ValueWriter() { std::free(data_); }

void ValueWriter::writeU8(std::uint8_t value) {
    ensure(1);
    data_[len_++] = value;
}

void ValueWriter::writeI32(std::int32_t value) {
    ensure(4);
    const auto bits = static_cast<std::uint32_t>(value);
    // Most significant byte first, the order ValueReader::readI32 expects: 258 is written as 0, 0,
    // 1, 2.
    data_[len_++] = static_cast<std::uint8_t>(bits >> 24);
    data_[len_++] = static_cast<std::uint8_t>(bits >> 16);
    data_[len_++] = static_cast<std::uint8_t>(bits >> 8);
    data_[len_++] = static_cast<std::uint8_t>(bits);
}

void ValueWriter::writeCount(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("a value of " + std::to_string(count) +
                                " bytes or items is too long for the bridge (at most 2147483647)");
    writeI32(static_cast<std::int32_t>(count));
}

void ValueWriter::writeRaw(std::span<const std::uint8_t> bytes) {
    // An empty span may have null data, which memcpy must not be given even for 0 bytes.
    if (bytes.empty()) return;
    ensure(bytes.size());
    std::memcpy(data_ + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
}

void ValueWriter::writeRaw(std::string_view text) {
    writeRaw(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

OwnedBuffer ValueWriter::finish() && {
    OwnedBuffer written = OwnedBuffer::fromAllocation(data_, len_, capacity_);
    // Cleared so that the destructor does not free the block now held by the returned buffer.
    data_ = nullptr;
    len_ = capacity_ = 0;
    return written;
}

}  // namespace harmolade::engine::bridge
