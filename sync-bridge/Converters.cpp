/*
 * Translates strings, byte arrays, song entries and sync errors to and from the bridge encoding.
 * lift and lower deal with a whole engine buffer, while read and write handle one value inside a
 * larger encoding and can be nested. Fields carry no names or markers, so each read must take them
 * in exactly the order its write puts them. Malformed input surfaces as a thrown
 * BridgeInternalError.
 */
#include "sync-bridge/Converters.h"

#include <algorithm>
#include <limits>

namespace harmolade::sync {

namespace {

// Null and zero-length input both give a null QString, so the two cannot be told apart afterwards.
QString decodeUtf8(const uint8_t* data, uint64_t len) {
    if (!data || len == 0) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(len));
}

// The length counts bytes, not characters. For example, "abc" becomes 00 00 00 03 61 62 63, and a
// single é has length 2 in UTF-8.
void writeLengthPrefixed(const QByteArray& bytes, ByteWriter& writer) {
    if (bytes.size() > std::numeric_limits<int32_t>::max())
        fatalBridgeError(QStringLiteral("A value too large for the sync engine's encoding"));
    writer.writeI32(static_cast<int32_t>(bytes.size()));
    writer.writeBytes(bytes.constData(), bytes.size());
}

}  // namespace

// Takes over the buffer: the text is copied out before the release, and the caller must not use
// the buffer again.
QString FfiConverterString::lift(BridgeBuffer buffer) {
    QString text = decodeUtf8(buffer.data, buffer.len);
    releaseEngineBuffer(buffer);
    return text;
}

// A string that crosses alone has no length prefix, because the buffer already knows its length;
// write adds one for strings inside other values.
BridgeBuffer FfiConverterString::lower(const QString& value) { return engineBufferFrom(value.toUtf8()); }

QString FfiConverterString::read(ByteReader& reader) {
    const QByteArray bytes = reader.readBytes(reader.readLength());
    return QString::fromUtf8(bytes);
}

void FfiConverterString::write(const QString& value, ByteWriter& writer) { writeLengthPrefixed(value.toUtf8(), writer); }

// One tag byte comes first: 0 for absent, 1 for a value that follows. An empty string is therefore
// distinct from an absent one, as 01 00 00 00 00 against 00.
std::optional<QString> FfiConverterOptionString::read(ByteReader& reader) {
    switch (reader.readU8()) {
    case 0: return std::nullopt;
    case 1: return FfiConverterString::read(reader);
    default: throw BridgeInternalError::of(BridgeInternalError::Case::unexpectedOptionalTag);
    }
}

void FfiConverterOptionString::write(const std::optional<QString>& value, ByteWriter& writer) {
    if (!value) {
        writer.writeU8(0);
        return;
    }
    writer.writeU8(1);
    FfiConverterString::write(*value, writer);
}

QByteArray FfiConverterBytes::read(ByteReader& reader) { return reader.readBytes(reader.readLength()); }

void FfiConverterBytes::write(const QByteArray& value, ByteWriter& writer) { writeLengthPrefixed(value, writer); }

// The smallest entry has three empty strings of 4 bytes each and two absent options of 1 byte
// each, 14 bytes in all. A field added here changes that figure, which the sequence reader divides
// by.
SongEntry FfiConverterTypeSongEntry::read(ByteReader& reader) {
    SongEntry entry;
    entry.songId = FfiConverterString::read(reader);
    entry.title = FfiConverterString::read(reader);
    entry.artist = FfiConverterOptionString::read(reader);
    entry.audioHash = FfiConverterString::read(reader);
    entry.tabHash = FfiConverterOptionString::read(reader);
    return entry;
}

void FfiConverterTypeSongEntry::write(const SongEntry& value, ByteWriter& writer) {
    FfiConverterString::write(value.songId, writer);
    FfiConverterString::write(value.title, writer);
    FfiConverterOptionString::write(value.artist, writer);
    FfiConverterString::write(value.audioHash, writer);
    FfiConverterOptionString::write(value.tabHash, writer);
}

QList<SongEntry> FfiConverterSequenceTypeSongEntry::read(ByteReader& reader) {
    const uint32_t count = reader.readLength();
    QList<SongEntry> entries;
    // An entry takes at least 14 bytes, so a count that the buffer cannot hold reserves no more than fits.
    entries.reserve(static_cast<qsizetype>(std::min<uint64_t>(count, reader.remaining() / 14)));
    // The loop still follows the stated count. With a count of 1000 and 140 bytes left, 10 entries
    // are reserved, and at the latest the eleventh read throws bufferOverflow.
    for (uint32_t index = 0; index < count; ++index) entries.append(FfiConverterTypeSongEntry::read(reader));
    return entries;
}

void FfiConverterSequenceTypeSongEntry::write(const QList<SongEntry>& value, ByteWriter& writer) {
    writer.writeI32(static_cast<int32_t>(value.size()));
    for (const SongEntry& entry : value) FfiConverterTypeSongEntry::write(entry, writer);
}

// Numbers start at 1 in the order of SyncError::Case, and only Failed is followed by a text.
SyncError FfiConverterTypeSyncError::read(ByteReader& reader) {
    switch (reader.readI32()) {
    case 1: return SyncError::failed(FfiConverterString::read(reader));
    case 2: return SyncError::unreachable();
    case 3: return SyncError::notAllowed();
    case 4: return SyncError::notFound();
    default: throw BridgeInternalError::of(BridgeInternalError::Case::unexpectedEnumCase);
    }
}

void FfiConverterTypeSyncError::write(const SyncError& value, ByteWriter& writer) {
    // The number comes from the enumerator's position, so Failed, which is 0, is written as 1.
    // Reordering the enum would break the match with read.
    writer.writeI32(static_cast<int32_t>(value.kind) + 1);
    if (value.kind == SyncError::Case::Failed) FfiConverterString::write(value.message, writer);
}

}  // namespace harmolade::sync
