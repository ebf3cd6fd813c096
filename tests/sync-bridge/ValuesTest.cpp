// Reading and writing the bridge encoding, the errors' descriptions and the song record.

#include <gtest/gtest.h>

#include <QSet>

#include "sync-bridge/Converters.h"
#include "tests/sync-bridge/FakeEngine.h"

using namespace harmolade::sync;
using harmolade::sync::test::FakeEngine;

namespace {

class Values : public ::testing::Test {
protected:
    // The fake is one shared instance, so what an earlier test counted has to be cleared before
    // exact counts such as the five frees below can hold.
    void SetUp() override { fake.reset(); }
    // Checked after each test of the fixture: a converter that yields the right value but keeps
    // its buffer still fails here.
    void TearDown() override { EXPECT_EQ(fake.liveBuffers(), 0u) << "a buffer was left behind"; }

    FakeEngine& fake = FakeEngine::instance();
};

// Takes ints so that 'a' and 0xff can stand in one list; as a braced char, 0xff would be a
// narrowing error where char is signed.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray made;
    for (int value : values) made.append(static_cast<char>(value));
    return made;
}

// Lifts the bytes and drops the value, keeping the outcome as text: "ok" or the error's
// description. That lets converters of different types share one table.
template <class Converter>
QString failureOf(const QByteArray& encoded) {
    const auto result = asResult<void>([&] { liftFromBuffer<Converter>(FakeEngine::instance().makeBuffer(encoded)); });
    return result.ok() ? QStringLiteral("ok") : describe(result.error());
}

TEST_F(Values, TopLevelTextIsTheBytesAloneAndNeverFailsToDecode) {
    // Three forms of empty text: a buffer made from no bytes, a null pointer, and a null pointer
    // beside a 5. The pointer decides, so the 5 must not lead to a read.
    EXPECT_EQ(FfiConverterString::lift(fake.makeBuffer(QByteArray())), QString());
    EXPECT_EQ(FfiConverterString::lift(BridgeBuffer{0, 0, nullptr}), QString());
    EXPECT_EQ(FfiConverterString::lift(BridgeBuffer{0, 5, nullptr}), QString());
    EXPECT_EQ(FfiConverterString::lift(fake.makeBuffer("Ünï")), QStringLiteral("Ünï"));
    // 0xff never occurs in UTF-8. It becomes one U+FFFD and its neighbours survive, so bad text is
    // no error.
    EXPECT_EQ(FfiConverterString::lift(fake.makeBuffer(bytes({'a', 0xff, 'b'}))), QStringLiteral("a\uFFFDb"));
    // Five lifts, five frees: the two buffers with a null pointer are handed back as well.
    EXPECT_EQ(fake.bufferFrees(), 5);
}

TEST_F(Values, ReadingFailuresAreNamedAndTheBufferIsStillReleased) {
    // Seventeen bytes: "S" and "T" with four length bytes each (5 + 5), tag 0 for no artist (1),
    // "h" (5), tag 0 for no tab hash (1).
    const QByteArray entry = bytes({0, 0, 0, 1, 'S', 0, 0, 0, 1, 'T', 0, 0, 0, 0, 1, 'h', 0});
    struct Case {
        const char* name;
        QString failure;
    };
    // The lifts run while this array is being built. Its rows pair with those of expected by
    // position, so a new case needs its text at the same index there.
    const Case cases[] = {
        {"a whole entry", failureOf<FfiConverterTypeSongEntry>(entry)},
        {"an entry and one byte more", failureOf<FfiConverterTypeSongEntry>(entry + bytes({0}))},
        {"an entry cut short", failureOf<FfiConverterTypeSongEntry>(entry.left(entry.size() - 1))},
        {"optional tag 2", failureOf<FfiConverterOptionString>(bytes({2}))},
        {"SyncError index 0", failureOf<FfiConverterTypeSyncError>(bytes({0, 0, 0, 0}))},
        {"SyncError index 5", failureOf<FfiConverterTypeSyncError>(bytes({0, 0, 0, 5}))},
        {"a text longer than the buffer", failureOf<FfiConverterOptionString>(bytes({1, 0, 0, 0, 9, 'a'}))},
        {"a negative text length", failureOf<FfiConverterOptionString>(bytes({1, 0xff, 0xff, 0xff, 0xff}))},
        {"a negative count", failureOf<FfiConverterSequenceTypeSongEntry>(bytes({0x80, 0, 0, 0}))},
        {"a count the buffer cannot hold", failureOf<FfiConverterSequenceTypeSongEntry>(bytes({0x7f, 0xff, 0xff, 0xff}))},
        {"an empty sequence", failureOf<FfiConverterSequenceTypeSongEntry>(bytes({0, 0, 0, 0}))},
        {"an empty buffer for a sequence", failureOf<FfiConverterSequenceTypeSongEntry>(QByteArray())},
    };
    // One message covers both too few bytes and impossible lengths: ff ff ff ff reads as -1, 80 00
    // 00 00 as a negative count, and 7f ff ff ff asks for 2147483647 entries with no bytes left.
    const QString overflow = QStringLiteral("Reading the requested value would read past the end of the buffer");
    const QString expected[] = {
        "ok", "The buffer still has data after lifting its containing value", overflow,
        "Unexpected optional tag; should be 0 or 1", "Raw enum value doesn't match any cases",
        "Raw enum value doesn't match any cases", overflow, overflow, overflow, overflow, "ok", overflow,
    };
    for (size_t index = 0; index < std::size(cases); ++index) EXPECT_EQ(cases[index].failure, expected[index]) << cases[index].name;
}

TEST_F(Values, WhatIsWrittenReadsBackAsTheSameValue) {
    // Between them the entries have both optionals present and absent, and an empty title that
    // must stay distinct from absent text. "Ünïcode title" has 13 characters but 15 UTF-8 bytes,
    // so a length counted in the wrong unit would not read back.
    const QList<SongEntry> entries{
        {"A-1", "Ünïcode title", "Artist", QString(64, 'a'), QString(64, 'b')},
        {"Z-9", "", std::nullopt, QString(64, 'c'), std::nullopt},
    };
    EXPECT_EQ(FfiConverterSequenceTypeSongEntry::lift(FfiConverterSequenceTypeSongEntry::lower(entries)), entries);
    for (const SyncError& error : {SyncError::failed("disk \"full\""), SyncError::unreachable(), SyncError::notAllowed(),
                                   SyncError::notFound()})
        EXPECT_EQ(FfiConverterTypeSyncError::lift(FfiConverterTypeSyncError::lower(error)), error);
    EXPECT_EQ(FfiConverterBytes::lift(FfiConverterBytes::lower(QByteArray(32, '\x07'))), QByteArray(32, '\x07'));
    EXPECT_EQ(FfiConverterOptionString::lift(FfiConverterOptionString::lower(std::nullopt)), std::nullopt);
    // Big-endian, length-prefixed, tag bytes for optionals.
    ByteWriter writer;
    // A round trip can't notice a writer and reader that share the same mistake, so the layout is
    // also held against literal bytes.
    FfiConverterTypeSongEntry::write({"S", "T", std::nullopt, "h", "t"}, writer);
    EXPECT_EQ(writer.bytes(), bytes({0, 0, 0, 1, 'S', 0, 0, 0, 1, 'T', 0, 0, 0, 0, 1, 'h', 1, 0, 0, 0, 1, 't'}));
}

TEST_F(Values, ErrorsDescribeThemselvesWithModuleTypeAndCase) {
    EXPECT_EQ(SyncError::notFound().description(), "HarmoladeSync.SyncError.NotFound");
    EXPECT_EQ(SyncError::unreachable().description(), "HarmoladeSync.SyncError.Unreachable");
    EXPECT_EQ(SyncError::failed("no space").description(), "HarmoladeSync.SyncError.Failed(message: \"no space\")");
    // Unlike SyncError, these descriptions carry no module or type prefix; a panic's is its
    // message unchanged.
    EXPECT_EQ(BridgeInternalError::panic("Unknown panic!").description(), "Unknown panic!");
    EXPECT_EQ(BridgeInternalError::of(BridgeInternalError::Case::unexpectedNullPointer).description(),
              "Raw pointer value was null");
    EXPECT_EQ(BridgeInternalError::of(BridgeInternalError::Case::unexpectedStaleHandle).caseName(), "unexpectedStaleHandle");
    // Only Failed compares its message.
    EXPECT_EQ(SyncError::failed("a"), SyncError::failed("a"));
    EXPECT_NE(SyncError::failed("a"), SyncError::failed("b"));
    EXPECT_NE(SyncError::notFound(), SyncError::notAllowed());
}

TEST_F(Values, SongEntriesAreEqualAndHashAlikeByAllFiveFields) {
    const SongEntry entry{"S", "T", "A", "h", std::nullopt};
    SongEntry emptyArtist = entry;
    // The optional stays engaged and holds an empty text, so this compares "A" with an empty
    // artist, not with an absent one.
    emptyArtist.artist = QString();
    SongEntry withTab = entry;
    withTab.tabHash = "t";
    EXPECT_EQ(entry, (SongEntry{"S", "T", "A", "h", std::nullopt}));
    // QSet needs equal values to hash alike, even when they were built separately.
    EXPECT_EQ(qHash(entry), qHash(SongEntry{"S", "T", "A", "h", std::nullopt}));
    EXPECT_NE(entry, emptyArtist);
    // Unequal values may share a hash in general; this pair shows that the artist takes part in
    // it.
    EXPECT_NE(qHash(entry), qHash(emptyArtist));
    EXPECT_NE(entry, withTab);
    // Three values go in and the repeated entry collapses, which uses the hash and the equality
    // together.
    QSet<SongEntry> set{entry, entry, withTab};
    EXPECT_EQ(set.size(), 2);
}

}  // namespace
