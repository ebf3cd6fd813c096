#pragma once
// Reading values of the bridge encoding in place over an engine buffer's bytes (big-endian). Every read
// checks that enough bytes remain and throws BridgeInternalError bufferOverflow otherwise.

#include <QByteArray>

#include <cstdint>

#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::sync {

class ByteReader {
public:
    ByteReader(const uint8_t* data, uint64_t len) : data_(data), len_(data ? len : 0) {}
    explicit ByteReader(const BridgeBuffer& buffer) : ByteReader(buffer.data, buffer.len) {}

    uint8_t readU8();
    int32_t readI32();
    uint64_t readU64();
    // A length or count: a signed 32-bit integer that must not be negative.
    uint32_t readLength();
    QByteArray readBytes(uint32_t count);

    bool hasRemaining() const { return position_ < len_; }
    uint64_t remaining() const { return len_ - position_; }

private:
    const uint8_t* need(uint64_t count);

    const uint8_t* data_;
    uint64_t len_;
    uint64_t position_ = 0;
};

// The bridge encoding written into a growing byte array (big-endian).
class ByteWriter {
public:
    void writeU8(uint8_t value) { bytes_.append(static_cast<char>(value)); }
    void writeI32(int32_t value);
    void writeU64(uint64_t value);
    void writeBytes(const char* data, qsizetype count) { bytes_.append(data, count); }

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

}  // namespace harmolade::sync
