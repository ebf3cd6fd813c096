/*
 * Binds the engine's C functions into one table and keeps it beside the contract version and
 * checksums that the bindings expect. An atomic pointer names the table in use and starts at the
 * real one. engine() follows that pointer on each call, so a replacement made by useEngineEntries
 * reaches callers without any change to them. The expected values stay the same whichever table is
 * in use.
 */
#include "sync-bridge/EngineEntries.h"

#include <atomic>

#include "sync-engine/bridge/harmolade_sync_contract.h"

namespace harmolade::sync {

namespace {

// The initialisers are matched to the fields of EngineEntries by position alone. Several
// neighbours share a signature, such as the two free functions taking a handle, so swapping them
// would still compile and call the wrong entry. Each future group is in the order poll, complete,
// free.
const EngineEntries kRealEntries{
    ffi_harmolade_sync_buffer_from_bytes,
    ffi_harmolade_sync_buffer_free,
    ffi_harmolade_sync_clone_object,
    ffi_harmolade_sync_free_syncnode,
    ffi_harmolade_sync_free_callback_object,
    {ffi_harmolade_sync_future_poll_i8, ffi_harmolade_sync_future_complete_i8, ffi_harmolade_sync_future_free_i8},
    {ffi_harmolade_sync_future_poll_buffer, ffi_harmolade_sync_future_complete_buffer,
     ffi_harmolade_sync_future_free_buffer},
    {ffi_harmolade_sync_future_poll_handle, ffi_harmolade_sync_future_complete_handle,
     ffi_harmolade_sync_future_free_handle},
    {ffi_harmolade_sync_future_poll_void, ffi_harmolade_sync_future_complete_void, ffi_harmolade_sync_future_free_void},
    ffi_harmolade_sync_syncnode_start,
    ffi_harmolade_sync_syncnode_add_peer_address,
    ffi_harmolade_sync_syncnode_address,
    ffi_harmolade_sync_syncnode_connection_kind,
    ffi_harmolade_sync_syncnode_fetch_catalog,
    ffi_harmolade_sync_syncnode_fetch_song,
    ffi_harmolade_sync_syncnode_node_id,
    ffi_harmolade_sync_syncnode_shutdown,
    ffi_harmolade_sync_syncnode_wait_until_online,
    ffi_harmolade_sync_generate_secret_key,
    ffi_harmolade_sync_hash_file,
    ffi_harmolade_sync_init_song_provider_vtable,
    ffi_harmolade_sync_init_transfer_progress_vtable,
    ffi_harmolade_sync_song_provider_catalog,
    ffi_harmolade_sync_song_provider_song_file,
    ffi_harmolade_sync_song_provider_is_allowed,
    ffi_harmolade_sync_song_provider_log,
    ffi_harmolade_sync_transfer_progress_on_progress,
    ffi_harmolade_sync_contract_version,
    {
        harmolade_sync_checksum_func_generate_secret_key,
        harmolade_sync_checksum_func_hash_file,
        harmolade_sync_checksum_method_songprovider_catalog,
        harmolade_sync_checksum_method_songprovider_song_file,
        harmolade_sync_checksum_method_songprovider_is_allowed,
        harmolade_sync_checksum_method_songprovider_log,
        harmolade_sync_checksum_method_syncnode_add_peer_address,
        harmolade_sync_checksum_method_syncnode_address,
        harmolade_sync_checksum_method_syncnode_connection_kind,
        harmolade_sync_checksum_method_syncnode_fetch_catalog,
        harmolade_sync_checksum_method_syncnode_fetch_song,
        harmolade_sync_checksum_method_syncnode_node_id,
        harmolade_sync_checksum_method_syncnode_shutdown,
        harmolade_sync_checksum_method_syncnode_wait_until_online,
        harmolade_sync_checksum_method_transferprogress_on_progress,
        harmolade_sync_checksum_constructor_syncnode_start,
    },
};

// Index for index the same order as the checksum functions in kRealEntries: 0 is
// generate_secret_key and 15 is the syncnode start constructor. A new entry goes at the same index
// in both lists and raises kChecksumCount; a missing initialiser would silently become 0 here.
const std::array<uint16_t, kChecksumCount> kExpectedChecksums{
    HARMOLADE_SYNC_CHECKSUM_FUNC_GENERATE_SECRET_KEY,
    HARMOLADE_SYNC_CHECKSUM_FUNC_HASH_FILE,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SONGPROVIDER_CATALOG,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SONGPROVIDER_SONG_FILE,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SONGPROVIDER_IS_ALLOWED,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SONGPROVIDER_LOG,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_ADD_PEER_ADDRESS,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_ADDRESS,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_CONNECTION_KIND,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_FETCH_CATALOG,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_FETCH_SONG,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_NODE_ID,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_SHUTDOWN,
    HARMOLADE_SYNC_CHECKSUM_METHOD_SYNCNODE_WAIT_UNTIL_ONLINE,
    HARMOLADE_SYNC_CHECKSUM_METHOD_TRANSFERPROGRESS_ON_PROGRESS,
    HARMOLADE_SYNC_CHECKSUM_CONSTRUCTOR_SYNCNODE_START,
};

// Never null: it holds the address of one of two tables with static lifetime.
std::atomic<const EngineEntries*> current{&kRealEntries};

}  // namespace

uint32_t expectedContractVersion() { return HARMOLADE_SYNC_CONTRACT_VERSION; }
const std::array<uint16_t, kChecksumCount>& expectedChecksums() { return kExpectedChecksums; }
// Still gives the real table after a replacement, so a substitute can start as a copy of it.
const EngineEntries& realEngineEntries() { return kRealEntries; }
// The acquire load pairs with the release store in useEngineEntries: a thread that sees the new
// pointer also sees the entries copied before it.
const EngineEntries& engine() { return *current.load(std::memory_order_acquire); }

// Copies the table into static storage, so the caller's own may be a temporary. Repeated calls
// reuse that storage, so references to the replacement show the newest entries.
void useEngineEntries(const EngineEntries& entries) {
    static EngineEntries replacement;
    replacement = entries;
    current.store(&replacement, std::memory_order_release);
}

}  // namespace harmolade::sync
