// Buffers: the application's only way to get and give back engine memory.

#include <span>

#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/OwnedBuffer.h"
#include "sync-engine/bridge/harmolade_sync.h"

using namespace harmolade::engine::bridge;

extern "C" {

BridgeBuffer ffi_harmolade_sync_buffer_alloc(uint64_t size, BridgeCallStatus* status) {
    return guardedCall(status, [&] { return OwnedBuffer::zeroed(size); });
}

BridgeBuffer ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes bytes, BridgeCallStatus* status) {
    return guardedCall(status, [&] {
        // The check has to come before the cast, because a negative len such as -1 would become
        // the largest size_t.
        checkLentBytes(bytes);
        return OwnedBuffer::copyOf(std::span(bytes.data, static_cast<std::size_t>(bytes.len)));
    });
}

void ffi_harmolade_sync_buffer_free(BridgeBuffer buffer, BridgeCallStatus* status) {
    // The adopted buffer is a temporary, so its memory is released at the end of this statement.
    guardedCall(status, [&] { (void)OwnedBuffer::adopt(buffer); });
}

BridgeBuffer ffi_harmolade_sync_buffer_reserve(BridgeBuffer buffer, uint64_t additional, BridgeCallStatus* status) {
    return guardedCall(status, [&] {
        // From here the engine owns the memory. If reserve() throws, the buffer is released during
        // unwinding and the caller gets the zero buffer, so the old one must not be used or freed
        // again.
        OwnedBuffer owned = OwnedBuffer::adopt(buffer);
        owned.reserve(additional);
        return owned;
    });
}

}  // extern "C"
