// The buffer and object-handle entries, called as the application calls them.

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "tests/sync-engine/bridge/TestObjects.h"

using namespace harmolade::engine::bridge;
using namespace harmolade::engine::test;

namespace {

// Goes by len and not by a closing NUL, so zero bytes count as content: five of them compare as a
// text of five.
std::string textOf(const BridgeBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.len));
}

bool isZero(const BridgeBuffer& buffer) { return buffer.capacity == 0 && buffer.len == 0 && buffer.data == nullptr; }

// The status's text, released.
std::string takeError(BridgeCallStatus& status) {
    // Copied out first, since the free below releases the memory the text lies in.
    std::string text = textOf(status.errorBuf);
    // The free reports into a status of its own and so can't overwrite the one being read.
    BridgeCallStatus ignored = freshStatus();
    ffi_harmolade_sync_buffer_free(status.errorBuf, &ignored);
    // Leaves no pointer to released memory in the caller's status, so taking the error again would
    // give an empty text.
    status.errorBuf = BridgeBuffer{0, 0, nullptr};
    return text;
}

// The buffer is passed by value, so the caller's copy still holds the old pointer and must not be
// used afterwards. A failed ASSERT leaves this helper only; the calling test goes on.
void release(BridgeBuffer buffer) {
    BridgeCallStatus status = freshStatus();
    ffi_harmolade_sync_buffer_free(buffer, &status);
    ASSERT_EQ(status.code, 0);
}

}  // namespace

TEST(BridgeBufferEntries, EmptyBuffersNeedNoMemory) {
    BridgeCallStatus status = freshStatus();
    const BridgeBuffer allocated = ffi_harmolade_sync_buffer_alloc(0, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(isZero(allocated));
    const BridgeBuffer copied = ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes{0, nullptr}, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(isZero(copied));
    // An empty buffer can be released like any other, so a caller needs no special case for it.
    release(allocated);
    release(copied);
}

TEST(BridgeBufferEntries, AllocCopyAndReserve) {
    BridgeCallStatus status = freshStatus();
    const BridgeBuffer zeros = ffi_harmolade_sync_buffer_alloc(5, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(zeros.len, 5u);
    EXPECT_GE(zeros.capacity, 5u);
    EXPECT_EQ(textOf(zeros), std::string(5, '\0'));
    release(zeros);

    const char lent[] = "abc";
    const BridgeBuffer copy =
        ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes{3, reinterpret_cast<const uint8_t*>(lent)}, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(textOf(copy), "abc");
    // The bytes are copied: the lent memory stays the caller's, and the new buffer has to be
    // released on its own.
    EXPECT_NE(static_cast<const void*>(copy.data), static_cast<const void*>(lent));

    // Reserve takes over the buffer it is given. From here on copy must be neither used nor
    // released, only grown. The amount is room beyond len, so the capacity has to reach 3 + 1000 =
    // 1003.
    const BridgeBuffer grown = ffi_harmolade_sync_buffer_reserve(copy, 1000, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(textOf(grown), "abc");
    EXPECT_GE(grown.capacity, 1003u);
    std::memset(grown.data + grown.len, 'x', 1000);  // the room is there to write into

    // The room is already there, as 3 + 10 = 13 lies below 1003. The rule stays the same even so:
    // the returned buffer is the one to use and release.
    const BridgeBuffer same = ffi_harmolade_sync_buffer_reserve(grown, 10, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(textOf(same), "abc");
    EXPECT_GE(same.capacity, 13u);
    release(same);

    // The zero buffer is a valid start for building one up: it gains capacity while len stays 0.
    const BridgeBuffer fromNothing = ffi_harmolade_sync_buffer_reserve(BridgeBuffer{0, 0, nullptr}, 16, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(fromNothing.len, 0u);
    EXPECT_GE(fromNothing.capacity, 16u);
    release(fromNothing);
}

TEST(BridgeBufferEntries, BuffersThatBreakTheirRulesAreRefusedAndLeftAlone) {
    // Memory that is not the engine's: freeing it would crash, so the cases also show it is not touched.
    static uint8_t notOurs[8] = {};
    struct Case {
        const char* what;
        // Free returns nothing, so its cases hand back a zero buffer themselves and one loop can
        // check every case alike.
        std::function<BridgeBuffer(BridgeCallStatus*)> call;
        std::string text;
    };
    const Case cases[] = {
        {"free, len over capacity",
         [](BridgeCallStatus* s) { ffi_harmolade_sync_buffer_free(BridgeBuffer{4, 5, notOurs}, s); return BridgeBuffer{0, 0, nullptr}; },
         "a buffer's len (5) is more than its capacity (4)"},
        {"free, null data with a len",
         [](BridgeCallStatus* s) { ffi_harmolade_sync_buffer_free(BridgeBuffer{3, 3, nullptr}, s); return BridgeBuffer{0, 0, nullptr}; },
         "a buffer without data has a capacity or a len"},
        {"free, null data with a capacity",
         [](BridgeCallStatus* s) { ffi_harmolade_sync_buffer_free(BridgeBuffer{8, 0, nullptr}, s); return BridgeBuffer{0, 0, nullptr}; },
         "a buffer without data has a capacity or a len"},
        {"reserve, len over capacity",
         [](BridgeCallStatus* s) { return ffi_harmolade_sync_buffer_reserve(BridgeBuffer{1, 8, notOurs}, 4, s); },
         "a buffer's len (8) is more than its capacity (1)"},
        {"from_bytes, negative len",
         [](BridgeCallStatus* s) { return ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes{-1, notOurs}, s); },
         "lent bytes with a negative len (-1)"},
        {"from_bytes, null data with a len",
         [](BridgeCallStatus* s) { return ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes{2, nullptr}, s); },
         "lent bytes without data have a len"},
    };
    for (const Case& c : cases) {
        BridgeCallStatus status = freshStatus();
        const BridgeBuffer result = c.call(&status);
        // A refused call comes back with code 2 and its text in errorBuf, where a call that went
        // through leaves 0.
        EXPECT_EQ(status.code, 2) << c.what;
        // Also releases the text, so it is called once for each status.
        EXPECT_EQ(takeError(status), c.text) << c.what;
        EXPECT_TRUE(isZero(result)) << c.what;
    }
}

TEST(BridgeBufferEntries, AReserveBeyondAnySizeFailsAndConsumesTheBuffer) {
    BridgeCallStatus status = freshStatus();
    const BridgeBuffer buffer = ffi_harmolade_sync_buffer_alloc(4, &status);
    // In 64 bits, 4 + 18446744073709551615 wraps round to 3, which would look like a size the
    // buffer already has. The overflow has to be noticed before the sum is used.
    const BridgeBuffer result = ffi_harmolade_sync_buffer_reserve(buffer, std::numeric_limits<uint64_t>::max(), &status);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(takeError(status), "a buffer cannot grow by 18446744073709551615 bytes");
    EXPECT_TRUE(isZero(result));  // and under the leak checker, the buffer was released
}

TEST(BridgeHandleEntries, AnObjectEndsWithItsLastReference) {
    int dropped = 0;
    // The counted pointer gives up its reference, so the handle now carries it and the object
    // lives until that reference is freed by hand.
    const uint64_t handle = handleOf(makeCounted<Probe>(dropped).release());
    EXPECT_NE(handle, 0u);
    // The lowest bit of an engine object's handle is clear; the odd handles in the last test name
    // no object.
    EXPECT_EQ(handle % 2, 0u);

    BridgeCallStatus status = freshStatus();
    // Cloning adds a reference and hands back the same number. With the one from creation, the two
    // clones make three.
    EXPECT_EQ(ffi_harmolade_sync_clone_object(handle, &status), handle);
    EXPECT_EQ(ffi_harmolade_sync_clone_object(handle, &status), handle);
    // Both free entries drop one reference of the same object, whichever of them is called. These
    // two take the count from three to one, and the third call below ends the object.
    ffi_harmolade_sync_free_syncnode(handle, &status);
    ffi_harmolade_sync_free_callback_object(handle, &status);
    EXPECT_EQ(dropped, 0);
    ffi_harmolade_sync_free_syncnode(handle, &status);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(status.code, 0);
}

TEST(BridgeHandleEntries, HandlesThatNameNoEngineObjectAreLeftAlone) {
    BridgeCallStatus status = freshStatus();
    // Zero and two odd numbers. Clone returns them unchanged and both frees ignore them; following
    // one as a pointer would reach memory that holds no object.
    for (const uint64_t handle : {uint64_t{0}, uint64_t{1}, uint64_t{0x7ffff001}}) {
        EXPECT_EQ(ffi_harmolade_sync_clone_object(handle, &status), handle);
        ffi_harmolade_sync_free_syncnode(handle, &status);
        ffi_harmolade_sync_free_callback_object(handle, &status);
    }
    EXPECT_EQ(status.code, 0);
}
