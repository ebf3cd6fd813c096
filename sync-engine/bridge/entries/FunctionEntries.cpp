// The engine's free functions: a new device key, and the hash of a file.

#include <cstdint>
#include <string>
#include <vector>

#include "sync-engine/HashFile.h"
#include "sync-engine/SecretKey.h"
#include "sync-engine/bridge/Calls.h"
#include "sync-engine/bridge/harmolade_sync.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;

extern "C" {

BridgeBuffer ffi_harmolade_sync_generate_secret_key(BridgeCallStatus* status) {
    return guardedCall(status, [] {
        const SecretKey key = generate_secret_key();
        return lower(std::vector<std::uint8_t>(key.begin(), key.end()));
    });
}

BridgeBuffer ffi_harmolade_sync_hash_file(BridgeBuffer path, BridgeCallStatus* status) {
    return guardedCall(status, [&] { return hash_file(liftArgument<std::string>("path", path)); });
}

}  // extern "C"
