/*
 * The device sync engine's calling interface: plain C functions and C types only, the one thing of the
 * engine that code outside sync-engine/ sees.
 *
 * Every synchronous entry takes a BridgeCallStatus last. The caller sets its code to 0 and its errorBuf
 * to an empty buffer before the call; the engine leaves it so on success. On any other code the entry
 * returns the zero value of its kind (0, or a buffer with capacity 0, len 0 and null data):
 *   0  success
 *   1  the operation's declared error, encoded in errorBuf
 *   2  an unexpected failure, or an argument that could not be read: errorBuf holds its text as raw
 *      UTF-8 (empty when no text could be made)
 *   3  a future was completed that holds no result
 * A buffer returned by an entry or left in a status belongs to the caller, who passes it back to an
 * entry that consumes it or releases it with ffi_harmolade_sync_buffer_free.
 *
 * Engine objects are named by 64-bit handles, even and never 0; each handle value in the caller's hands
 * stands for one reference that is given back exactly once. Asynchronous operations return a future
 * handle, which the caller polls with a continuation (poll code 0: complete it now; 1: poll again),
 * completes once and frees once.
 */
#ifndef HARMOLADE_SYNC_H
#define HARMOLADE_SYNC_H

#include <stdint.h>

#if defined(__GNUC__)
#define HARMOLADE_SYNC_EXPORT __attribute__((visibility("default")))
#else
#define HARMOLADE_SYNC_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A byte buffer that only the engine allocates and releases. len is never more than capacity; data is
 * null only when both are 0. A buffer of an empty value has len 0 and may carry a non-null data. */
typedef struct BridgeBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t *data;
} BridgeBuffer;

/* The caller's own bytes, lent to the engine for one call. len is never negative; data is null only
 * when len is 0. */
typedef struct BridgeLentBytes {
    int32_t len;
    const uint8_t *data;
} BridgeLentBytes;

/* The outcome of one synchronous call or of one future's completion. */
typedef struct BridgeCallStatus {
    int8_t code;
    BridgeBuffer errorBuf;
} BridgeCallStatus;

/* Called once for every poll of a future: poll code 0 when the future is ready to be completed (or was
 * cancelled), 1 when it should be polled again. It may run on the polling thread, on the thread that
 * cancels or frees the future, or on an engine thread; no engine lock is held while it runs. */
typedef void (*BridgeContinuation)(uint64_t data, int8_t pollCode);

/* Buffers. On a failure each sets code 2 and returns the zero buffer. */

/* A new buffer of `size` zero bytes (len = size, capacity at least size). */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_buffer_alloc(uint64_t size, BridgeCallStatus *status);
/* A new buffer holding a copy of the lent bytes. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_buffer_from_bytes(BridgeLentBytes bytes, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_buffer_free(BridgeBuffer buffer, BridgeCallStatus *status);
/* Consumes `buffer` and returns it with the same bytes and a capacity of at least len + additional. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_buffer_reserve(BridgeBuffer buffer, uint64_t additional,
                                                                     BridgeCallStatus *status);

/* Object handles. None of them reports a failure. */

/* Adds one reference to a node or an engine-held callback object and returns the same handle. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_clone_object(uint64_t handle, BridgeCallStatus *status);
/* Gives back one reference to a node; the node is dropped with its last reference. */
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_free_syncnode(uint64_t handle, BridgeCallStatus *status);
/* Gives back one reference to an engine-held SongProvider or TransferProgress object. */
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_free_callback_object(uint64_t handle, BridgeCallStatus *status);

/* Futures, four entries per result kind. Poll, complete and cancel keep the caller's reference to the
 * future; free gives it back. Order: poll (again on poll code 1), complete once on poll code 0, free once
 * (also when the future is abandoned). */

HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_poll_i8(uint64_t future, BridgeContinuation continuation, uint64_t data);
HARMOLADE_SYNC_EXPORT int8_t ffi_harmolade_sync_future_complete_i8(uint64_t future, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_cancel_i8(uint64_t future);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_free_i8(uint64_t future);

HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_poll_buffer(uint64_t future, BridgeContinuation continuation, uint64_t data);
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_future_complete_buffer(uint64_t future, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_cancel_buffer(uint64_t future);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_free_buffer(uint64_t future);

HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_poll_handle(uint64_t future, BridgeContinuation continuation, uint64_t data);
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_future_complete_handle(uint64_t future, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_cancel_handle(uint64_t future);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_free_handle(uint64_t future);

HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_poll_void(uint64_t future, BridgeContinuation continuation, uint64_t data);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_complete_void(uint64_t future, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_cancel_void(uint64_t future);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_future_free_void(uint64_t future);

/* The device sync engine's own calls. Synchronous ones take a status last; asynchronous ones return a
 * future of the kind named. A `self` argument is one reference to a node, which the call consumes: a
 * synchronous call gives it back before it returns, an asynchronous one when its future's operation
 * ends (it finishes, or the future is completed or freed; a freed future's task still runs to its end).
 * String arguments and results are buffers of raw UTF-8; other values use the value encoding. A
 * callback handle (`provider`, `progress`) is taken over like `self`. */

/* Future of kind handle: a new node, going on the network as the 32-byte `secret_key` (bytes) says. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_start(BridgeBuffer secret_key, uint64_t provider);
/* Stores a peer's address text (as `address` gives it) so that reaching that peer skips looking it up. */
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_syncnode_add_peer_address(uint64_t self, BridgeBuffer address,
                                                                        BridgeCallStatus *status);
/* A string: this device's address text, or the empty string when it cannot be written. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_syncnode_address(uint64_t self, BridgeCallStatus *status);
/* Future of kind buffer: an optional string, "direct" or "relay" for the current connection to `peer`. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_connection_kind(uint64_t self, BridgeBuffer peer);
/* Future of kind buffer: the sequence of SongEntry that `peer` can send. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_fetch_catalog(uint64_t self, BridgeBuffer peer);
/* Future of kind void: the song file `song_id` of `peer`, written to `dest`, progress told to `progress`. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_fetch_song(uint64_t self, BridgeBuffer peer, BridgeBuffer song_id,
                                                                      BridgeBuffer dest, uint64_t progress);
/* A string: this device's id, 64 lower-case hexadecimal digits. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_syncnode_node_id(uint64_t self, BridgeCallStatus *status);
/* Future of kind void: takes the node off the network. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_shutdown(uint64_t self);
/* Future of kind i8: 1 once this device can be reached from outside within `seconds`, else 0. */
HARMOLADE_SYNC_EXPORT uint64_t ffi_harmolade_sync_syncnode_wait_until_online(uint64_t self, uint32_t seconds);
/* Bytes: a new device's 32-byte secret key. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_generate_secret_key(BridgeCallStatus *status);
/* A string: the BLAKE3 hash of the file at `path`, 64 lower-case hexadecimal digits. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_hash_file(BridgeBuffer path, BridgeCallStatus *status);

/* The application's callback objects. The application names each of its objects by an odd handle and
 * registers one table per interface, once, before the first ffi_harmolade_sync_syncnode_start; tables
 * stay valid for the life of the process. The engine calls them from its own threads, several at a time.
 * A method starts with a status of code 0 and an empty errorBuf: it leaves it so on success, or writes
 * code 2 and a message when it cannot serve the call (never code 1). A string argument is a new buffer
 * that the application owns; an out buffer is one the application made, which the engine takes over.
 * free is called exactly once per handle the engine took over, after its last method call. */

typedef struct SongProviderCallbacks {
    void (*free)(uint64_t handle);
    uint64_t (*clone)(uint64_t handle);
    /* out: the sequence of SongEntry this device can send. */
    void (*catalog)(uint64_t handle, BridgeBuffer *out, BridgeCallStatus *status);
    /* out: an optional string, the path of the finished song file, absent when there is no such song. */
    void (*song_file)(uint64_t handle, BridgeBuffer song_id, BridgeBuffer *out, BridgeCallStatus *status);
    /* out: 1 when the device `peer` belongs to this account, else 0. */
    void (*is_allowed)(uint64_t handle, BridgeBuffer peer, int8_t *out, BridgeCallStatus *status);
    /* What went wrong answering a peer, for the application's log; out is not used. */
    void (*log)(uint64_t handle, BridgeBuffer line, void *out, BridgeCallStatus *status);
} SongProviderCallbacks;

typedef struct TransferProgressCallbacks {
    void (*free)(uint64_t handle);
    uint64_t (*clone)(uint64_t handle);
    /* `received` of `total` bytes of a song file are there; out is not used. */
    void (*on_progress)(uint64_t handle, uint64_t received, uint64_t total, void *out, BridgeCallStatus *status);
} TransferProgressCallbacks;

HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_init_song_provider_vtable(const SongProviderCallbacks *vtable);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_init_transfer_progress_vtable(const TransferProgressCallbacks *vtable);

/* Calls a method of a callback object, consuming the reference its handle stands for: an engine-held
 * object (even handle) directly, an application object (odd handle) through its table. */
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_song_provider_catalog(uint64_t handle, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT BridgeBuffer ffi_harmolade_sync_song_provider_song_file(uint64_t handle, BridgeBuffer song_id,
                                                                              BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT int8_t ffi_harmolade_sync_song_provider_is_allowed(uint64_t handle, BridgeBuffer peer,
                                                                         BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_song_provider_log(uint64_t handle, BridgeBuffer line, BridgeCallStatus *status);
HARMOLADE_SYNC_EXPORT void ffi_harmolade_sync_transfer_progress_on_progress(uint64_t handle, uint64_t received,
                                                                           uint64_t total, BridgeCallStatus *status);

/* Interface check: the application compares these, once and before any other entry, with the values of
 * the contract header it was built with (harmolade_sync_contract.h) and refuses the engine on any
 * difference. */

HARMOLADE_SYNC_EXPORT uint32_t ffi_harmolade_sync_contract_version(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_constructor_syncnode_start(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_func_generate_secret_key(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_func_hash_file(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_songprovider_catalog(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_songprovider_is_allowed(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_songprovider_log(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_songprovider_song_file(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_add_peer_address(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_address(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_connection_kind(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_fetch_catalog(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_fetch_song(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_node_id(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_shutdown(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_syncnode_wait_until_online(void);
HARMOLADE_SYNC_EXPORT uint16_t harmolade_sync_checksum_method_transferprogress_on_progress(void);

#ifdef __cplusplus
}
#endif

#endif /* HARMOLADE_SYNC_H */
