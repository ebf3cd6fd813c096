// The guard every synchronous entry runs its operation under: what reaches the status for a value, a
// declared error and each kind of failure.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "tests/sync-engine/bridge/Bytes.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;
using namespace harmolade::engine::test;

namespace {

struct Reported {
    int code;
    std::string errorBytes;  // hex for code 1, the text for code 2
    std::string result;      // hex of the returned buffer
    // Tells a zero buffer from an allocated one holding no bytes, since `result` is empty text for
    // both.
    bool zeroResult;
};

// Runs one entry on a fresh status and copies what it left into plain strings. Both buffers are
// adopted whatever the code is, so success and failure are handled alike and nothing in the result
// refers to them afterwards.
Reported run(const std::function<BridgeBuffer(BridgeCallStatus*)>& entry) {
    BridgeCallStatus status{0, zeroBuffer()};
    const BridgeBuffer result = entry(&status);
    OwnedBuffer error = OwnedBuffer::adopt(status.errorBuf);
    OwnedBuffer returned = OwnedBuffer::adopt(result);
    const auto errorBytes = error.bytes();
    return Reported{status.code,
                    status.code == 1 ? hexBytes(errorBytes) : std::string(errorBytes.begin(), errorBytes.end()),
                    hexBytes(returned.bytes()), result.capacity == 0 && result.len == 0 && result.data == nullptr};
}

// Thrown as a type that does not derive from std::exception, so the guard has no what() to read.
struct NoText {};

}  // namespace

TEST(BridgeCallGuard, ValuesErrorsAndFailuresReachTheStatus) {
    using Text = Expected<std::string, SyncError>;
    struct Case {
        const char* what;
        std::function<BridgeBuffer(BridgeCallStatus*)> entry;
        Reported expected;
    };
    // A string result comes back without a length, while other values are encoded: an empty
    // optional is the single byte 00. The declared error is its variant (00 00 00 01), then the
    // message length (00 00 00 03), then the message bytes. Every failing row also expects a zero
    // buffer as the result.
    const Case cases[] = {
        {"a string result is its raw bytes",
         [](BridgeCallStatus* s) { return guardedCall(s, [] { return std::string("ab"); }); }, {0, "", "61 62", false}},
        {"a value of a fallible operation",
         [](BridgeCallStatus* s) { return guardedCall(s, [] { return Text(std::string("ab")); }); }, {0, "", "61 62", false}},
        {"an encoded result", [](BridgeCallStatus* s) { return guardedCall(s, [] { return std::optional<std::string>(); }); },
         {0, "", "00", false}},
        {"the declared error is code 1, encoded",
         [](BridgeCallStatus* s) { return guardedCall(s, [] { return Text(unexpected(SyncError::failed("abc"))); }); },
         {1, "00 00 00 01 00 00 00 03 61 62 63", "", true}},
        {"an exception is code 2 with its text",
         [](BridgeCallStatus* s) {
             return guardedCall(s, []() -> std::string { throw std::runtime_error("the system's randomness: no"); });
         },
         {2, "the system's randomness: no", "", true}},
        {"an exception without a text is \"Unknown panic!\"",
         [](BridgeCallStatus* s) { return guardedCall(s, []() -> std::string { throw NoText{}; }); },
         {2, "Unknown panic!", "", true}},
        {"a text that is not UTF-8 is made valid",
         [](BridgeCallStatus* s) { return guardedCall(s, []() -> std::string { throw std::runtime_error("bad \xff"); }); },
         {2, "bad \xef\xbf\xbd", "", true}},
        {"an argument that cannot be read",
         [](BridgeCallStatus* s) {
             // The argument is lifted inside the guarded operation, so a failed read reaches the
             // status like any other exception. The buffer holds one byte where the list's count
             // needs four, hence "1 < 4".
             return guardedCall(s, [] { return liftArgument<std::vector<SongEntry>>("songs", lowerString("\x01").release()); });
         },
         {2, "Failed to convert arg 'songs':\nnot enough bytes remaining in buffer (1 < 4)", "", true}},
        {"a result too long to encode",
         [](BridgeCallStatus* s) {
             return guardedCall(s, []() -> OwnedBuffer {
                 ValueWriter writer;
                 // 2^31 is one more than the largest signed 32-bit length. Writing only the count
                 // reaches the limit without allocating that many items.
                 writer.writeCount(std::size_t{1} << 31);
                 return std::move(writer).finish();
             });
         },
         {2, "a value of 2147483648 bytes or items is too long for the bridge (at most 2147483647)", "", true}},
    };
    for (const Case& c : cases) {
        const Reported reported = run(c.entry);
        EXPECT_EQ(reported.code, c.expected.code) << c.what;
        EXPECT_EQ(reported.errorBytes, c.expected.errorBytes) << c.what;
        EXPECT_EQ(reported.result, c.expected.result) << c.what;
        EXPECT_EQ(reported.zeroResult, c.expected.zeroResult) << c.what;
    }
}

// A bool travels as 1 or 0, and 0 is also the failure value, so only the status code tells a false
// answer from a failed call.
TEST(BridgeCallGuard, OtherKindsReturnTheirZeroValueOnFailure) {
    BridgeCallStatus status{0, zeroBuffer()};
    EXPECT_EQ(guardedCall(&status, [] { return true; }), 1);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(guardedCall(&status, []() -> bool { throw std::runtime_error("x"); }), 0);
    EXPECT_EQ(status.code, 2);
    (void)OwnedBuffer::adopt(status.errorBuf);

    // The old error buffer has been adopted above, so the status must stop pointing at it before
    // it is used again.
    status = {0, zeroBuffer()};
    guardedCall(&status, [] { return Expected<void, SyncError>(unexpected(SyncError::notFound())); });
    EXPECT_EQ(status.code, 1);
    // This variant has no message, so its encoding is the four-byte variant number alone.
    EXPECT_EQ(hexBytes(OwnedBuffer::adopt(status.errorBuf).bytes()), "00 00 00 04");

    status = {0, zeroBuffer()};
    guardedCall(&status, [] {});
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.errorBuf.data, nullptr);
}
