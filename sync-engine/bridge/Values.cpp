/*
 * Holds the codec bodies that are not templates and the two conversions for a string that stands
 * alone. The readers refuse malformed bytes by throwing BridgeReadError, which lift() lets
 * through, so no half-read value reaches its caller.
 */
#include "sync-engine/bridge/Values.h"

#include "sync-engine/ValidUtf8.h"

namespace harmolade::engine::bridge {

// Only 0 and 1 are accepted: a 2 throws instead of counting as true.
bool Codec<bool>::read(ValueReader& in) {
    switch (in.readU8()) {
    case 0: return false;
    case 1: return true;
    default: throw BridgeReadError("unexpected byte for Boolean");
    }
}

std::string Codec<std::string>::read(ValueReader& in) {
    const std::size_t length = in.readCount();
    const auto bytes = in.take(length);
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUtf8(text)) throw BridgeReadError("a string of " + std::to_string(length) + " bytes that isn't valid UTF-8");
    return text;
}

void Codec<SongEntry>::write(ValueWriter& out, const SongEntry& entry) {
    Codec<std::string>::write(out, entry.song_id);
    Codec<std::string>::write(out, entry.title);
    Codec<std::optional<std::string>>::write(out, entry.artist);
    Codec<std::string>::write(out, entry.audio_hash);
    Codec<std::optional<std::string>>::write(out, entry.tab_hash);
}

// The encoding carries no field names, so this order must match write(): with song_id and title
// swapped on one side, both would still decode, into the wrong fields. A new field has to go into
// both bodies and into minSize, now 14.
SongEntry Codec<SongEntry>::read(ValueReader& in) {
    SongEntry entry;
    entry.song_id = Codec<std::string>::read(in);
    entry.title = Codec<std::string>::read(in);
    entry.artist = Codec<std::optional<std::string>>::read(in);
    entry.audio_hash = Codec<std::string>::read(in);
    entry.tab_hash = Codec<std::optional<std::string>>::read(in);
    return entry;
}

void Codec<SyncError>::write(ValueWriter& out, const SyncError& error) {
    // These numbers are the wire format, independent of the enum's own values. Unreachable is just
    // the four bytes 00 00 00 02.
    switch (error.kind) {
    case SyncError::Kind::Failed:
        out.writeI32(1);
        Codec<std::string>::write(out, error.message);
        return;
    case SyncError::Kind::Unreachable: out.writeI32(2); return;
    case SyncError::Kind::NotAllowed: out.writeI32(3); return;
    case SyncError::Kind::NotFound: out.writeI32(4); return;
    }
}

// No count goes in front: "abc" gives a len of 3, where the codec would write 7 bytes.
OwnedBuffer lowerString(std::string_view text) {
    ValueWriter out(text.size());
    out.writeRaw(text);
    return std::move(out).finish();
}

std::string liftString(OwnedBuffer buffer) {
    const auto bytes = buffer.bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace harmolade::engine::bridge
