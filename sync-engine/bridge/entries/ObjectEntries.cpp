// References to engine objects held by the application. A handle that cannot name an engine object
// (0, or an odd handle of the application's own) is left alone.

#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/harmolade_sync.h"

using namespace harmolade::engine::bridge;

namespace {

void giveBack(uint64_t handle) {
    if (isEngineHandle(handle)) objectOf(handle)->release();
}

}  // namespace

extern "C" {

uint64_t ffi_harmolade_sync_clone_object(uint64_t handle, BridgeCallStatus* /*status*/) {
    if (isEngineHandle(handle)) objectOf(handle)->retain();
    return handle;
}

void ffi_harmolade_sync_free_syncnode(uint64_t handle, BridgeCallStatus* /*status*/) { giveBack(handle); }

void ffi_harmolade_sync_free_callback_object(uint64_t handle, BridgeCallStatus* /*status*/) { giveBack(handle); }

}  // extern "C"
