// The bridge's byte encoding: what each value type writes, what reading makes of malformed bytes, and
// how an argument that cannot be read is reported.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/Values.h"
#include "tests/sync-engine/bridge/Bytes.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;
using namespace harmolade::engine::test;

namespace {

// The span points into the temporary vector that bytesOf returns, which dies when this statement
// ends, so the returned buffer must hold its own copy of the bytes.
OwnedBuffer bufferOf(const std::string& hex) { return OwnedBuffer::copyOf(std::span<const std::uint8_t>(bytesOf(hex))); }

// Arguments follow the field order of SongEntry, which is also the order on the wire: id, title,
// optional artist, audio hash, optional tab hash. Swapping the two hashes would still compile when
// both are given as text.
SongEntry entry(std::string id, std::string title, std::optional<std::string> artist, std::string audio,
                std::optional<std::string> tab) {
    return SongEntry{std::move(id), std::move(title), std::move(artist), std::move(audio), std::move(tab)};
}

// The failure text of reading `hex` as one whole value, or "" when it reads.
template <class T>
std::string readFailure(const std::string& hex) {
    // Only BridgeReadError becomes text. Any other exception leaves the helper and fails the
    // calling test, so a wrong exception type can't pass for a read failure.
    try {
        (void)lift<T>(bufferOf(hex));
        return "";
    } catch (const BridgeReadError& failure) {
        return failure.what();
    }
}

}  // namespace

TEST(BridgeValues, EachTypeWritesItsEncoding) {
    struct Case {
        const char* what;
        // Held as a function so that value types as different as bool and SongEntry fit one table,
        // and each value is lowered only when the loop reaches its case.
        std::function<OwnedBuffer()> write;
        // Compared as text with what hexBytes prints, so the spacing and the upper-case digits
        // matter.
        std::string bytes;
    };
    // Integers, counts and lengths are four bytes, highest byte first; an optional starts with a
    // 00 or 01 byte. The entry without artist and tab hash therefore splits into 00 00 00 02 53 31
    // (id "S1"), 00 00 00 01 54 (title "T"), 00 (no artist), 00 00 00 01 48 (audio "H") and 00 (no
    // tab hash). A string written alone by lowerString has no length, as the buffer's own size
    // gives it.
    const Case cases[] = {
        {"Failed \"abc\"", [] { return lower(SyncError::failed("abc")); }, "00 00 00 01 00 00 00 03 61 62 63"},
        {"Failed with an empty message", [] { return lower(SyncError::failed("")); }, "00 00 00 01 00 00 00 00"},
        {"Unreachable", [] { return lower(SyncError::unreachable()); }, "00 00 00 02"},
        {"NotAllowed", [] { return lower(SyncError::notAllowed()); }, "00 00 00 03"},
        {"NotFound", [] { return lower(SyncError::notFound()); }, "00 00 00 04"},
        {"empty sequence", [] { return lower(std::vector<SongEntry>{}); }, "00 00 00 00"},
        {"absent optional", [] { return lower(std::optional<std::string>()); }, "00"},
        {"present optional", [] { return lower(std::optional<std::string>("ab")); }, "01 00 00 00 02 61 62"},
        {"empty string inside a value", [] { return lower(std::string()); }, "00 00 00 00"},
        {"empty string alone", [] { return lowerString(""); }, ""},
        {"string alone", [] { return lowerString("relay"); }, "72 65 6C 61 79"},
        {"non-ASCII string inside a value", [] { return lower(std::string("\xc3\xa9")); }, "00 00 00 02 C3 A9"},
        {"bytes", [] { return lower(std::vector<std::uint8_t>{0, 1, 0xff}); }, "00 00 00 03 00 01 FF"},
        {"i32", [] { return lower(std::int32_t{-2}); }, "FF FF FF FE"},
        {"bool", [] { return lower(true); }, "01"},
        {"SongEntry without artist and tab hash", [] { return lower(entry("S1", "T", std::nullopt, "H", std::nullopt)); },
         "00 00 00 02 53 31 00 00 00 01 54 00 00 00 00 01 48 00"},
        {"SongEntry with everything", [] { return lower(entry("S", "T", "A", "H", "B")); },
         "00 00 00 01 53 00 00 00 01 54 01 00 00 00 01 41 00 00 00 01 48 01 00 00 00 01 42"},
        {"sequence of two entries",
         [] { return lower(std::vector<SongEntry>{entry("a", "", std::nullopt, "", std::nullopt), entry("b", "", std::nullopt, "", std::nullopt)}); },
         "00 00 00 02 00 00 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 01 62 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        const OwnedBuffer written = c.write();
        EXPECT_EQ(hexBytes(written.bytes()), c.bytes) << c.what;
        // Reading refuses a buffer whose len exceeds its capacity, so every written one has to
        // keep this relation.
        EXPECT_GE(written.capacity(), written.size()) << c.what;
    }
}

TEST(BridgeValues, ValuesReadBackAsWritten) {
    // The last entry has an artist and a tab hash that are present but empty. They are written as
    // 01 00 00 00 00, not 00, and must not come back as absent.
    const std::vector<SongEntry> catalog = {
        entry("6F9619FF-8B86-D011-B42D-00C04FC964FF", "Blackbird", "The Beatles", std::string(64, 'a'), std::nullopt),
        entry("A", "Für Elise \xe2\x99\xab", std::nullopt, std::string(64, 'b'), std::string(64, 'c')),
        entry("", "", "", "", ""),
    };
    EXPECT_EQ(lift<std::vector<SongEntry>>(lower(catalog)), catalog);
    EXPECT_EQ(lift<std::optional<std::string>>(lower(std::optional<std::string>("/songs/x.song"))), "/songs/x.song");
    EXPECT_EQ(lift<std::optional<std::string>>(lower(std::optional<std::string>())), std::nullopt);
    EXPECT_EQ(lift<std::vector<std::uint8_t>>(lower(std::vector<std::uint8_t>(32, 7))), std::vector<std::uint8_t>(32, 7));
    EXPECT_EQ(lift<bool>(bufferOf("00")), false);
    EXPECT_EQ(lift<bool>(bufferOf("01")), true);
    // lowerString pairs with liftString, not with lift: there is no length in front, and a reader
    // expecting one would take the first four letters for it.
    EXPECT_EQ(liftString(lowerString("direct")), "direct");
}

TEST(BridgeValues, MalformedBytesFailWithTheirReason) {
    using Catalog = std::vector<SongEntry>;
    using Text = std::optional<std::string>;
    using Bytes = std::vector<std::uint8_t>;
    // Holds the failure text instead of the bytes, because each case reads as a different type and
    // readFailure needs that type at compile time.
    struct Case {
        const char* what;
        std::string failure;
        std::string expected;
    };
    // Numbers in the messages are bytes left against bytes needed. The entry cut before its tab
    // hash has 13 bytes after its count: 4 for the id, 4 for the title, 1 for the artist and 4 for
    // the audio hash, which leaves 0 where the last tag needs 1. Counts are signed, so FF FF FF FF
    // is -1, and that is reported ahead of the shortage of bytes.
    const Case cases[] = {
        {"one byte after the last item", readFailure<Catalog>("00 00 00 00 FF"),
         "junk data left in buffer after lifting (count: 1)"},
        {"bytes after an absent optional", readFailure<Text>("00 61 62 63"),
         "junk data left in buffer after lifting (count: 3)"},
        {"ending two bytes into a string's length", readFailure<Catalog>("00 00 00 01 00 00"),
         "not enough bytes remaining in buffer (2 < 4)"},
        {"an empty buffer for a sequence", readFailure<Catalog>(""), "not enough bytes remaining in buffer (0 < 4)"},
        {"a string shorter than its length", readFailure<Text>("01 00 00 00 05 61 62"),
         "not enough bytes remaining in buffer (2 < 5)"},
        {"an entry cut before its tab hash", readFailure<Catalog>("00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00"),
         "not enough bytes remaining in buffer (0 < 1)"},
        {"tag 2", readFailure<Text>("02"), "unexpected tag byte for Option"},
        {"bool byte 2", readFailure<bool>("02"), "unexpected byte for Boolean"},
        {"string length FF FF FF FF", readFailure<Text>("01 FF FF FF FF 61 62"), "a count or length of -1 is negative"},
        {"sequence count FF FF FF FF", readFailure<Catalog>("FF FF FF FF"), "a count or length of -1 is negative"},
        {"invalid UTF-8 in a value", readFailure<Text>("01 00 00 00 02 C3 28"), "a string of 2 bytes that isn't valid UTF-8"},
        {"a UTF-16 surrogate in a value", readFailure<Text>("01 00 00 00 03 ED A0 80"),
         "a string of 3 bytes that isn't valid UTF-8"},
        // A count from outside reserves no more items than the bytes that follow could hold.
        {"a huge count with one entry's worth of bytes",
         readFailure<Catalog>("7F FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
         "not enough bytes remaining in buffer (0 < 4)"},
        {"a huge byte count", readFailure<Bytes>("7F FF FF FF 01 02 03"), "not enough bytes remaining in buffer (3 < 2147483647)"},
    };
    // An input that was wrongly accepted shows up here as an empty failure, which no case expects.
    for (const Case& c : cases) EXPECT_EQ(c.failure, c.expected) << c.what;
}

TEST(BridgeValues, AnArgumentThatCannotBeReadIsNamedInTheFailure) {
    // A count of 32 followed by only 31 bytes.
    std::vector<std::uint8_t> bytes = bytesOf("00 00 00 20");
    // Resizing keeps the four count bytes and appends 31 bytes of 0x11, one short of the 32
    // announced.
    bytes.resize(4 + 31, 0x11);
    try {
        (void)liftArgument<std::vector<std::uint8_t>>("secret_key", OwnedBuffer::copyOf(std::span<const std::uint8_t>(bytes)).release());
        FAIL() << "a short key was read";
    } catch (const ArgumentError& failure) {
        // The message is a line naming the argument, then the reader's own reason.
        EXPECT_STREQ(failure.what(), "Failed to convert arg 'secret_key':\nnot enough bytes remaining in buffer (31 < 32)");
    }

    // A buffer that breaks its rules is reported and left alone: its data is not the engine's to free.
    std::uint8_t notOurs[4] = {};
    // The fields are capacity 4, len 5 and the data pointer. The data is an array on the stack, so
    // an attempt to free it would be invalid.
    try {
        (void)liftArgument<std::string>("peer", BridgeBuffer{4, 5, notOurs});
        FAIL() << "a broken buffer was read";
    } catch (const ArgumentError& failure) {
        EXPECT_STREQ(failure.what(), "Failed to convert arg 'peer':\na buffer's len (5) is more than its capacity (4)");
    }

    // A string argument is taken as it comes, without a length and without a UTF-8 check.
    EXPECT_EQ(liftArgument<std::string>("line", lowerString("\xff" "abc").release()), "\xff" "abc");
}

TEST(BridgeValues, ACountBeyondI32CannotBeWritten) {
    ValueWriter writer;
    // Calling writeCount directly tests the limit without building a collection of that size:
    // 2147483647 is the largest count an i32 holds.
    EXPECT_NO_THROW(writer.writeCount(std::numeric_limits<std::int32_t>::max()));
    // One more, 2147483648, would have the bytes 80 00 00 00, which a reader takes as a negative
    // count, so the writer has to throw.
    EXPECT_THROW(writer.writeCount(std::size_t{1} << 31), std::length_error);
}
