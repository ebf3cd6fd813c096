/*
 * Decodes and encodes the big-endian integers and raw bytes of the bridge encoding. Reads go
 * through need, which checks the bounds and advances the position.
 */
#include "sync-bridge/ByteReader.h"

#include <QtEndian>

#include "sync-bridge/BridgeErrors.h"

namespace harmolade::sync {

const uint8_t* ByteReader::need(uint64_t count) {
    // Comparing with what remains avoids the overflow that position_ + count could suffer. With 3
    // bytes left, need(4) throws and leaves the position where it was.
    if (count > remaining()) throw BridgeInternalError::of(BridgeInternalError::Case::bufferOverflow);
    const uint8_t* at = data_ + position_;
    position_ += count;
    return at;
}

uint8_t ByteReader::readU8() { return *need(1); }

int32_t ByteReader::readI32() { return qFromBigEndian<int32_t>(need(4)); }

uint64_t ByteReader::readU64() { return qFromBigEndian<uint64_t>(need(8)); }

uint32_t ByteReader::readLength() {
    const int32_t length = readI32();
    // The engine never writes a negative length; reading one as huge would run past the end anyway.
    if (length < 0) throw BridgeInternalError::of(BridgeInternalError::Case::bufferOverflow);
    return static_cast<uint32_t>(length);
}

// The result is a copy, so it outlives the engine buffer.
QByteArray ByteReader::readBytes(uint32_t count) {
    const uint8_t* at = need(count);
    return QByteArray(reinterpret_cast<const char*>(at), static_cast<qsizetype>(count));
}

// For example, 14 is written as 00 00 00 0E.
void ByteWriter::writeI32(int32_t value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    bytes_.append(bytes, 4);
}

void ByteWriter::writeU64(uint64_t value) {
    char bytes[8];
    qToBigEndian(value, bytes);
    bytes_.append(bytes, 8);
}

}  // namespace harmolade::sync
