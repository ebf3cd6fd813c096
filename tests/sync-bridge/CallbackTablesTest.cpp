// The tables through which the engine calls the application's objects, and the proxies of the
// engine's own callback objects.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "sync-bridge/Callbacks.h"
#include "sync-bridge/Converters.h"
#include "tests/sync-bridge/FakeEngine.h"

using namespace harmolade::sync;
using harmolade::sync::test::FakeEngine;

namespace {

// The application's side of the calls: it knows one song, "S", and allows one peer, "friend", so a
// test can get both a positive and a negative answer. Log lines are guarded by a mutex, while
// entries are not and are set between calls.
class ListProvider : public SongProvider {
public:
    QList<SongEntry> catalog() override { return entries; }
    std::optional<QString> songFile(const QString& songId) override {
        return songId == "S" ? std::optional<QString>("/songs/S.song") : std::nullopt;
    }
    bool isAllowed(const QString& peer) override { return peer == "friend"; }
    void log(const QString& line) override {
        const std::lock_guard lock(mutex);
        lines.append(line);
    }

    QList<SongEntry> entries;
    std::mutex mutex;
    QStringList lines;
};

// Plays the engine's part: it calls through the table as the engine would, and therefore owns the
// buffers the table writes. The teardown finds any that were not taken, and also argument buffers
// the table failed to release.
class CallbackTables : public ::testing::Test {
protected:
    void SetUp() override { fake.reset(); }
    void TearDown() override { EXPECT_EQ(fake.liveBuffers(), 0u) << "a buffer was left behind"; }

    // The bytes are copied before the buffer goes back, because releasing it deletes the memory.
    QByteArray take(BridgeBuffer buffer) {
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data), static_cast<qsizetype>(buffer.len));
        fake.takeBuffer(buffer);
        return bytes;
    }

    FakeEngine& fake = FakeEngine::instance();
    const SongProviderCallbacks& table = *songProviderCallbackTable();
    std::shared_ptr<ListProvider> provider = std::make_shared<ListProvider>();
};

// Starts as success with no error buffer, so a callback that does not touch the status reads as
// having succeeded.
BridgeCallStatus emptyStatus() { return BridgeCallStatus{0, BridgeBuffer{0, 0, nullptr}}; }

TEST_F(CallbackTables, EachLoweringIsItsOwnHandleAndFreeingOneKeepsTheOther) {
    // Lowering puts another entry for the same object into the handle map, so the two handles can
    // be released independently.
    const uint64_t first = FfiConverterTypeSongProvider::lower(provider);
    const uint64_t second = FfiConverterTypeSongProvider::lower(provider);
    EXPECT_NE(first, second);
    EXPECT_EQ(first % 2, 1u);
    EXPECT_EQ(second % 2, 1u);
    table.free(first);
    EXPECT_EQ(songProviderHandles().get(second).value(), provider);
    const uint64_t cloned = table.clone(second);
    // Numbers go up by two and the one just freed is not used again, so the clone gets the number
    // after the second handle.
    EXPECT_EQ(cloned, second + 2);
    // An odd handle belongs to the application's own map. Lifting it returns the original object
    // and consumes the entry, which is why only the second handle is left to free.
    EXPECT_EQ(FfiConverterTypeSongProvider::lift(cloned), provider) << "lifting an odd handle takes it out";
    table.free(second);
    EXPECT_EQ(songProviderHandles().size(), 0u);

    // Freeing a handle that is gone only prints a line, so the output is captured to see it.
    testing::internal::CaptureStdout();
    table.free(second);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SongProvider: handle " + std::to_string(second) +
                                                          " was missing when freeing"),
              std::string::npos);
    const auto stale = asResult<std::shared_ptr<SongProvider>>([&] { return FfiConverterTypeSongProvider::lift(second); });
    EXPECT_EQ(stale.internalError()->kind, BridgeInternalError::Case::unexpectedStaleHandle);
}

TEST_F(CallbackTables, MethodsWriteTheirAnswersInTheEncoding) {
    const uint64_t handle = FfiConverterTypeSongProvider::lower(provider);
    BridgeCallStatus status = emptyStatus();
    BridgeBuffer out{};

    table.catalog(handle, &out, &status);
    // An empty list is just its four-byte count.
    EXPECT_EQ(take(out), QByteArray(4, '\0'));
    provider->entries = {{"S", "T", "A", "h", std::nullopt}};
    table.catalog(handle, &out, &status);
    // The count takes 4 bytes, "S" and "T" 5 each with their length, the optional artist 1 + 5,
    // "h" 5 and the absent last field 1, 26 in all. The literal is split before "A" because A is a
    // hex digit and would be read as part of the escape.
    EXPECT_EQ(take(out), QByteArray("\0\0\0\x01" "\0\0\0\x01S" "\0\0\0\x01T" "\x01\0\0\0\x01" "A" "\0\0\0\x01h" "\0", 26));

    // A string passed as a whole argument is bare text, with its length in the buffer. Only
    // strings nested in a larger value carry a length prefix.
    table.song_file(handle, fake.makeBuffer("none"), &out, &status);
    EXPECT_EQ(take(out), QByteArray(1, '\0'));
    table.song_file(handle, fake.makeBuffer("S"), &out, &status);
    // One presence byte, four bytes of length and the 13 characters of the path make 18.
    EXPECT_EQ(take(out), QByteArray("\x01\0\0\0\x0d/songs/S.song", 18));

    // Neither answer is 9, so a slot that was not written would be noticed.
    int8_t allowed = 9;
    table.is_allowed(handle, fake.makeBuffer("friend"), &allowed, &status);
    EXPECT_EQ(allowed, 1);
    table.is_allowed(handle, fake.makeBuffer("stranger"), &allowed, &status);
    EXPECT_EQ(allowed, 0);

    // The byte 0xff cannot occur in UTF-8. It is replaced by U+FFFD and the call still succeeds. A
    // method without a result gets no slot, hence the null pointer.
    table.log(handle, fake.makeBuffer(QByteArray("bad \xff byte")), nullptr, &status);
    EXPECT_EQ(provider->lines, QStringList{QStringLiteral("bad \uFFFD byte")});
    EXPECT_EQ(status.code, 0);
    table.free(handle);
}

TEST_F(CallbackTables, AStaleHandleIsCodeTwoAndTheSlotIsUntouched) {
    const uint64_t handle = FfiConverterTypeSongProvider::lower(provider);
    table.free(handle);
    struct Case {
        const char* name;
        std::function<void(BridgeCallStatus*)> call;
    };
    // Marker values that the failing calls must leave as they are.
    BridgeBuffer out{7, 7, nullptr};
    int8_t allowed = 9;
    const Case cases[] = {
        {"catalog", [&](BridgeCallStatus* status) { table.catalog(handle, &out, status); }},
        {"song_file", [&](BridgeCallStatus* status) { table.song_file(handle, fake.makeBuffer("S"), &out, status); }},
        {"is_allowed", [&](BridgeCallStatus* status) { table.is_allowed(handle, fake.makeBuffer("p"), &allowed, status); }},
        {"log", [&](BridgeCallStatus* status) { table.log(handle, fake.makeBuffer("l"), nullptr, status); }},
        {"on_progress",
         [&](BridgeCallStatus* status) { transferProgressCallbackTable()->on_progress(handle, 1, 2, nullptr, status); }},
    };
    for (const Case& each : cases) {
        BridgeCallStatus status = emptyStatus();
        each.call(&status);
        EXPECT_EQ(status.code, 2) << each.name;
        // The error text is bare, without a length prefix. The argument buffers made for these
        // calls must be released as well although no object was found, or the teardown would count
        // them.
        EXPECT_EQ(take(status.errorBuf), "unexpectedStaleHandle") << each.name;
    }
    EXPECT_EQ(out.capacity, 7u);
    EXPECT_EQ(allowed, 9);
}

TEST_F(CallbackTables, CloningAMissingHandleEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // clone takes no status, so it has no way to report a failure to its caller. The number is far
    // above what these tests hand out.
    EXPECT_DEATH(transferProgressCallbackTable()->clone(4'000'001), "TransferProgress: handle 4000001 was missing when cloning");
}

TEST_F(CallbackTables, ProgressArrivesOnTheCallingThread) {
    class Recording : public TransferProgress {
    public:
        // Packs both arguments into one number so that a swap would show: 3 and 10 give 3010.
        void onProgress(uint64_t received, uint64_t total) override { last = received * 1000 + total; }
        std::atomic<uint64_t> last{0};
    };
    auto progress = std::make_shared<Recording>();
    const uint64_t handle = FfiConverterTypeTransferProgress::lower(progress);
    BridgeCallStatus status = emptyStatus();
    transferProgressCallbackTable()->on_progress(handle, 3, 10, nullptr, &status);
    // Read straight after the call without waiting, since the method has run by the time
    // on_progress returns.
    EXPECT_EQ(progress->last, 3010u);
    EXPECT_EQ(status.code, 0);
    transferProgressCallbackTable()->free(handle);
}

TEST_F(CallbackTables, EngineObjectsAreCalledThroughTheirProxiesWithOneReferenceEach) {
    {
        // An even handle belongs to the engine, so lifting it makes a proxy instead of looking
        // into the application's map.
        auto engineProvider = FfiConverterTypeSongProvider::lift(10);
        EXPECT_TRUE(engineProvider->catalog().isEmpty());
        EXPECT_EQ(engineProvider->songFile("S"), std::nullopt);
        EXPECT_TRUE(engineProvider->isAllowed("p")) << "any non-zero byte is true";
        engineProvider->log("line");
        EXPECT_EQ(FfiConverterTypeSongProvider::lower(engineProvider), 10u) << "a proxy lowers as a clone of its handle";
        auto engineProgress = FfiConverterTypeTransferProgress::lift(12);
        engineProgress->onProgress(1, 2);
    }
    // Each method call on a proxy is preceded by a clone that travels with it, and the fifth
    // "clone 10" comes from lowering. Locals are destroyed in reverse order, so 12 is freed before
    // 10.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                "clone 10", "provider_catalog 10", "clone 10", "provider_song_file 10 S", "clone 10",
                                "provider_is_allowed 10 p", "clone 10", "provider_log 10 line", "clone 10", "clone 12",
                                "on_progress 12 1/2", "free_callback 12", "free_callback 10"}));
    { SongProviderImpl substitute{NoHandle{}}; }
    // A proxy made without a handle has nothing to release, so the log did not grow.
    EXPECT_EQ(fake.calls().size(), 13u);
}

}  // namespace
