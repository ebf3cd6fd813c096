#pragma once
// The bridge's encoding of each value type, and whole values in and out of buffers.
//
//   i32          4 bytes, two's complement, big-endian
//   u8, bool     1 byte (a bool is 0 or 1)
//   string       i32 byte count, then that many bytes of UTF-8
//   optional T   u8 tag: 0 absent; 1 present, then T
//   sequence T   i32 item count, then each item (bytes are a sequence of u8)
//   record       its fields in order, nothing between them
//   error        i32 variant index counted from 1, then the variant's fields
//
// A buffer holds exactly one value and nothing after it. A string that stands alone as an argument or
// result is not encoded: the buffer's bytes are the text itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/OwnedBuffer.h"
#include "sync-engine/bridge/ValueReader.h"
#include "sync-engine/bridge/ValueWriter.h"

namespace harmolade::engine::bridge {

// Codec<T>: write(writer, value), read(reader) and minSize, the fewest bytes a T can take (so that a
// count read from outside never reserves more items than the remaining bytes could hold).
template <class T>
struct Codec;

template <>
struct Codec<std::int32_t> {
    static constexpr std::size_t minSize = 4;
    static void write(ValueWriter& out, std::int32_t value) { out.writeI32(value); }
    static std::int32_t read(ValueReader& in) { return in.readI32(); }
};

template <>
struct Codec<std::uint8_t> {
    static constexpr std::size_t minSize = 1;
    static void write(ValueWriter& out, std::uint8_t value) { out.writeU8(value); }
    static std::uint8_t read(ValueReader& in) { return in.readU8(); }
};

template <>
struct Codec<bool> {
    static constexpr std::size_t minSize = 1;
    static void write(ValueWriter& out, bool value) { out.writeU8(value ? 1 : 0); }
    static bool read(ValueReader& in);
};

template <>
struct Codec<std::string> {
    static constexpr std::size_t minSize = 4;
    static void write(ValueWriter& out, std::string_view value) {
        out.writeCount(value.size());
        out.writeRaw(value);
    }
    // Fails on bytes that are not valid UTF-8.
    static std::string read(ValueReader& in);
};

template <class T>
struct Codec<std::optional<T>> {
    static constexpr std::size_t minSize = 1;
    static void write(ValueWriter& out, const std::optional<T>& value) {
        out.writeU8(value ? 1 : 0);
        if (value) Codec<T>::write(out, *value);
    }
    static std::optional<T> read(ValueReader& in) {
        switch (in.readU8()) {
        case 0: return std::nullopt;
        case 1: return Codec<T>::read(in);
        default: throw BridgeReadError("unexpected tag byte for Option");
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::size_t minSize = 4;
    static void write(ValueWriter& out, const std::vector<T>& items) {
        out.writeCount(items.size());
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            out.writeRaw(std::span<const std::uint8_t>(items));
        } else {
            for (const T& item : items) Codec<T>::write(out, item);
        }
    }
    static std::vector<T> read(ValueReader& in) {
        const std::size_t count = in.readCount();
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            const auto bytes = in.take(count);
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        } else {
            std::vector<T> items;
            items.reserve(std::min(count, in.remaining() / Codec<T>::minSize));
            for (std::size_t i = 0; i < count; ++i) items.push_back(Codec<T>::read(in));
            return items;
        }
    }
};

template <>
struct Codec<SongEntry> {
    static constexpr std::size_t minSize = 4 + 4 + 1 + 4 + 1;
    static void write(ValueWriter& out, const SongEntry& entry);
    static SongEntry read(ValueReader& in);
};

// The engine only writes its declared error; the application reads it.
template <>
struct Codec<SyncError> {
    static void write(ValueWriter& out, const SyncError& error);
};

// One value in a buffer of its own.
template <class T>
OwnedBuffer lower(const T& value) {
    ValueWriter out;
    Codec<T>::write(out, value);
    return std::move(out).finish();
}

// One value from a whole buffer, which is released afterwards whatever the outcome; bytes left after
// the value fail the read.
template <class T>
T lift(OwnedBuffer buffer) {
    ValueReader in(buffer.bytes());
    T value = Codec<T>::read(in);
    in.expectEnd();
    return value;
}

// A string argument or result on its own: the buffer's bytes are the text, taken as they come.
OwnedBuffer lowerString(std::string_view text);
std::string liftString(OwnedBuffer buffer);

}  // namespace harmolade::engine::bridge
