// Poll, complete, cancel and free for each of the four result kinds of futures.

#include <cstdint>
#include <variant>

#include "sync-engine/bridge/BridgeFuture.h"
#include "sync-engine/bridge/harmolade_sync.h"

using namespace harmolade::engine::bridge;

// V is the type the future holds inside the engine, C the type complete returns to the caller, and
// kind is pasted onto each name. The handle is a plain integer, so the entry's name alone decides
// which V futureOf() assumes: a future must be used only with the entries of its own kind.
#define HARMOLADE_FUTURE_ENTRIES(kind, V, C)                                                                  \
    void ffi_harmolade_sync_future_poll_##kind(uint64_t future, BridgeContinuation continuation, uint64_t data) { \
        futureOf<V>(future)->poll(continuation, data);                                                      \
    }                                                                                                       \
    C ffi_harmolade_sync_future_complete_##kind(uint64_t future, BridgeCallStatus* status) {                \
        return futureOf<V>(future)->complete(status);                                                       \
    }                                                                                                       \
    void ffi_harmolade_sync_future_cancel_##kind(uint64_t future) { futureOf<V>(future)->cancel(); }        \
    void ffi_harmolade_sync_future_free_##kind(uint64_t future) { futureOf<V>(future)->free(); }

extern "C" {

// The i8 kind serves bool results, such as wait_until_online. In the void kind, std::monostate
// stands in as the held type, since void itself cannot be stored as a value.
HARMOLADE_FUTURE_ENTRIES(i8, std::int8_t, int8_t)
HARMOLADE_FUTURE_ENTRIES(buffer, OwnedBuffer, BridgeBuffer)
HARMOLADE_FUTURE_ENTRIES(handle, Ref<CountedObject>, uint64_t)
HARMOLADE_FUTURE_ENTRIES(void, std::monostate, void)

}  // extern "C"
