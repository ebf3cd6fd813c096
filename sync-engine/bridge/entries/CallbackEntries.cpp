// The application's callback tables, and its calls of a callback object's methods. Each method entry
// consumes the handle's reference: an odd handle is wrapped for the one call, so the table's free
// follows the method.

#include <cstdint>
#include <optional>
#include <string>

#include "sync-engine/bridge/CallbackObjects.h"
#include "sync-engine/bridge/CallbackTables.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/harmolade_sync.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;

namespace {

// Turns a handle into an object that holds the reference the handle stood for, and it is given
// back when the returned pointer goes away. Handle 0 yields no object; the exception thrown for it
// ends in guardedCall, which reports it through the status.
std::shared_ptr<SongProvider> providerOf(uint64_t handle) {
    auto provider = takeSongProvider(handle);
    if (!provider) throw std::invalid_argument("a SongProvider handle is not 0");
    return provider;
}

}  // namespace

extern "C" {

// Has to run before a method entry is given an odd handle, since those calls go through this
// table.
void ffi_harmolade_sync_init_song_provider_vtable(const SongProviderCallbacks* vtable) { registerSongProviderTable(vtable); }

void ffi_harmolade_sync_init_transfer_progress_vtable(const TransferProgressCallbacks* vtable) {
    registerTransferProgressTable(vtable);
}

BridgeBuffer ffi_harmolade_sync_song_provider_catalog(uint64_t handle, BridgeCallStatus* status) {
    // The pointer from providerOf() is a temporary that lives to the end of the full expression,
    // so the provider outlasts the call to catalog().
    return guardedCall(status, [&] { return providerOf(handle)->catalog(); });
}

BridgeBuffer ffi_harmolade_sync_song_provider_song_file(uint64_t handle, BridgeBuffer song_id, BridgeCallStatus* status) {
    return guardedCall(status, [&] {
        // Taking the provider into a local first means that a song_id that cannot be read still
        // gives the reference back on the way out.
        const auto provider = providerOf(handle);
        return provider->song_file(liftArgument<std::string>("song_id", song_id));
    });
}

// A refusal and a failure both return 0; only the status code tells them apart.
int8_t ffi_harmolade_sync_song_provider_is_allowed(uint64_t handle, BridgeBuffer peer, BridgeCallStatus* status) {
    return guardedCall(status, [&] {
        const auto provider = providerOf(handle);
        return provider->is_allowed(liftArgument<std::string>("peer", peer));
    });
}

void ffi_harmolade_sync_song_provider_log(uint64_t handle, BridgeBuffer line, BridgeCallStatus* status) {
    guardedCall(status, [&] {
        const auto provider = providerOf(handle);
        provider->log(liftArgument<std::string>("line", line));
    });
}

void ffi_harmolade_sync_transfer_progress_on_progress(uint64_t handle, uint64_t received, uint64_t total,
                                                      BridgeCallStatus* status) {
    guardedCall(status, [&] {
        const auto progress = takeTransferProgress(handle);
        // The same rule as in providerOf(), checked here because this is the one entry that takes
        // a TransferProgress.
        if (!progress) throw std::invalid_argument("a TransferProgress handle is not 0");
        progress->on_progress(received, total);
    });
}

}  // extern "C"
