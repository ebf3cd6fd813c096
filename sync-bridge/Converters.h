#pragma once
// One converter per type that crosses the bridge: lift (engine form to value, may throw), lower (value
// to engine form), read (from a ByteReader) and write (into a ByteWriter). Buffer-carried values are
// lifted with liftFromBuffer, which releases the engine's buffer on every path.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "sync-bridge/BridgeCall.h"
#include "sync-bridge/BridgeErrors.h"
#include "sync-bridge/ByteReader.h"
#include "sync-bridge/SongEntry.h"

namespace harmolade::sync {

// Reads one whole value from an engine buffer and releases the buffer, also when reading fails.
template <class Converter>
auto liftFromBuffer(BridgeBuffer buffer) -> typename Converter::Value {
    struct Release {
        BridgeBuffer buffer;
        ~Release() { releaseEngineBuffer(buffer); }
    } release{buffer};
    ByteReader reader(buffer);
    auto value = Converter::read(reader);
    if (reader.hasRemaining()) throw BridgeInternalError::of(BridgeInternalError::Case::incompleteData);
    return value;
}

template <class Converter>
BridgeBuffer lowerIntoBuffer(const typename Converter::Value& value) {
    ByteWriter writer;
    Converter::write(value, writer);
    return engineBufferFrom(writer.bytes());
}

// The lift and lower of a value carried in an engine buffer, for a converter that says how to read and
// write it: struct FfiConverterX : BufferConverter<FfiConverterX, X> { read; write }.
template <class Converter, class V>
struct BufferConverter {
    using FfiType = BridgeBuffer;
    using Value = V;
    static Value lift(BridgeBuffer buffer) { return liftFromBuffer<Converter>(buffer); }
    static BridgeBuffer lower(const Value& value) { return lowerIntoBuffer<Converter>(value); }
};

// Text: at the top level a buffer of the UTF-8 bytes alone; inside a buffer, a byte count then the bytes.
// Decoding never fails: invalid UTF-8 becomes U+FFFD.
struct FfiConverterString {
    using FfiType = BridgeBuffer;
    using Value = QString;
    static QString lift(BridgeBuffer buffer);
    static BridgeBuffer lower(const QString& value);
    static QString read(ByteReader& reader);
    static void write(const QString& value, ByteWriter& writer);
};

struct FfiConverterOptionString : BufferConverter<FfiConverterOptionString, std::optional<QString>> {
    static Value read(ByteReader& reader);
    static void write(const Value& value, ByteWriter& writer);
};

// A byte string (the device's secret key): a length, then the bytes.
struct FfiConverterBytes : BufferConverter<FfiConverterBytes, QByteArray> {
    static Value read(ByteReader& reader);
    static void write(const Value& value, ByteWriter& writer);
};

struct FfiConverterBool {
    using FfiType = int8_t;
    using Value = bool;
    static bool lift(int8_t value) { return value != 0; }
    static int8_t lower(bool value) { return value ? 1 : 0; }
};

template <class Integer>
struct FfiConverterPrimitive {
    using FfiType = Integer;
    using Value = Integer;
    static Integer lift(Integer value) { return value; }
    static Integer lower(Integer value) { return value; }
};
using FfiConverterUInt32 = FfiConverterPrimitive<uint32_t>;
using FfiConverterUInt64 = FfiConverterPrimitive<uint64_t>;

struct FfiConverterTypeSongEntry : BufferConverter<FfiConverterTypeSongEntry, SongEntry> {
    static Value read(ByteReader& reader);
    static void write(const Value& value, ByteWriter& writer);
};

struct FfiConverterSequenceTypeSongEntry : BufferConverter<FfiConverterSequenceTypeSongEntry, QList<SongEntry>> {
    static Value read(ByteReader& reader);
    static void write(const Value& value, ByteWriter& writer);
};

// SyncError: its variant index counted from 1, then the variant's fields.
struct FfiConverterTypeSyncError : BufferConverter<FfiConverterTypeSyncError, SyncError> {
    static Value read(ByteReader& reader);
    static void write(const Value& value, ByteWriter& writer);
};

}  // namespace harmolade::sync
