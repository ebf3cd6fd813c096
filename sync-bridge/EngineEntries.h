#pragma once
// The sync engine as the bridge reaches it: one table of its C entries. The real engine's entries are
// used unless a test puts a fake engine in their place before the first bridge operation.

#include <array>
#include <cstdint>

#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::sync {

template <class Result>
struct FutureEntries {
    void (*poll)(uint64_t future, BridgeContinuation continuation, uint64_t data);
    Result (*complete)(uint64_t future, BridgeCallStatus* status);
    void (*free)(uint64_t future);
};

// The sixteen interface checksums, in the order the bridge checks them.
inline constexpr int kChecksumCount = 16;

struct EngineEntries {
    BridgeBuffer (*bufferFromBytes)(BridgeLentBytes bytes, BridgeCallStatus* status);
    void (*bufferFree)(BridgeBuffer buffer, BridgeCallStatus* status);

    uint64_t (*cloneObject)(uint64_t handle, BridgeCallStatus* status);
    void (*freeSyncNode)(uint64_t handle, BridgeCallStatus* status);
    void (*freeCallbackObject)(uint64_t handle, BridgeCallStatus* status);

    FutureEntries<int8_t> futureI8;
    FutureEntries<BridgeBuffer> futureBuffer;
    FutureEntries<uint64_t> futureHandle;
    FutureEntries<void> futureVoid;

    uint64_t (*syncNodeStart)(BridgeBuffer secretKey, uint64_t provider);
    void (*syncNodeAddPeerAddress)(uint64_t self, BridgeBuffer address, BridgeCallStatus* status);
    BridgeBuffer (*syncNodeAddress)(uint64_t self, BridgeCallStatus* status);
    uint64_t (*syncNodeConnectionKind)(uint64_t self, BridgeBuffer peer);
    uint64_t (*syncNodeFetchCatalog)(uint64_t self, BridgeBuffer peer);
    uint64_t (*syncNodeFetchSong)(uint64_t self, BridgeBuffer peer, BridgeBuffer songId, BridgeBuffer dest,
                                  uint64_t progress);
    BridgeBuffer (*syncNodeNodeId)(uint64_t self, BridgeCallStatus* status);
    uint64_t (*syncNodeShutdown)(uint64_t self);
    uint64_t (*syncNodeWaitUntilOnline)(uint64_t self, uint32_t seconds);
    BridgeBuffer (*generateSecretKey)(BridgeCallStatus* status);
    BridgeBuffer (*hashFile)(BridgeBuffer path, BridgeCallStatus* status);

    void (*initSongProviderVtable)(const SongProviderCallbacks* vtable);
    void (*initTransferProgressVtable)(const TransferProgressCallbacks* vtable);

    BridgeBuffer (*songProviderCatalog)(uint64_t handle, BridgeCallStatus* status);
    BridgeBuffer (*songProviderSongFile)(uint64_t handle, BridgeBuffer songId, BridgeCallStatus* status);
    int8_t (*songProviderIsAllowed)(uint64_t handle, BridgeBuffer peer, BridgeCallStatus* status);
    void (*songProviderLog)(uint64_t handle, BridgeBuffer line, BridgeCallStatus* status);
    void (*transferProgressOnProgress)(uint64_t handle, uint64_t received, uint64_t total, BridgeCallStatus* status);

    uint32_t (*contractVersion)();
    std::array<uint16_t (*)(), kChecksumCount> checksums;
};

// The contract version and checksums these bindings were made for, checksums in the table's order.
uint32_t expectedContractVersion();
const std::array<uint16_t, kChecksumCount>& expectedChecksums();

// The real engine's entries.
const EngineEntries& realEngineEntries();

// The entries every bridge operation uses.
const EngineEntries& engine();

// Puts another engine in place of the real one: for tests, before the first bridge operation.
void useEngineEntries(const EngineEntries& entries);

}  // namespace harmolade::sync
