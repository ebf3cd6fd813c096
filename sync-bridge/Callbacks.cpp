/*
 * Connects calls in both directions between the engine and objects with callback interfaces. When
 * the engine calls in, a table function looks up the handle, lifts any buffers, runs the method
 * under serve and lowers its result into the out slot. When the application calls an engine
 * object, a proxy clones its handle, lowers the arguments, makes the call and lifts the result. A
 * throwing application method is reported through the call status, while a bridge failure in a
 * proxy call ends the process.
 */
#include "sync-bridge/Callbacks.h"

#include <cstdio>
#include <exception>

#include "sync-bridge/BridgeCall.h"
#include "sync-bridge/Converters.h"

namespace harmolade::sync {

// The map is made on first use, and initialization of a function-local static is thread-safe, so
// engine threads may race to get here first.
HandleMap<std::shared_ptr<SongProvider>>& songProviderHandles() {
    // Never destroyed: engine threads may still free handles while the process exits.
    static auto* map = new HandleMap<std::shared_ptr<SongProvider>>();
    return *map;
}

HandleMap<std::shared_ptr<TransferProgress>>& transferProgressHandles() {
    // Never destroyed: engine threads may still free handles while the process exits.
    static auto* map = new HandleMap<std::shared_ptr<TransferProgress>>();
    return *map;
}

namespace {

// Code 2 is the panic code that checkCallStatus also reads, with the case name as its text. The
// buffer is not released here; it goes to the engine with the status.
void setStale(BridgeCallStatus* status) {
    status->code = 2;
    status->errorBuf = FfiConverterString::lower(
        BridgeInternalError::of(BridgeInternalError::Case::unexpectedStaleHandle).caseName());
}

// The application's methods declare no errors; one that throws all the same is reported like a panic
// rather than let loose inside the engine.
template <class Method>
void serve(BridgeCallStatus* status, Method&& method) {
    try {
        method();
    } catch (const std::exception& error) {
        // The result slot is assigned only after the method has returned and its value has been
        // lowered, so a throwing method leaves it unwritten.
        status->code = 2;
        status->errorBuf = FfiConverterString::lower(QString::fromUtf8(error.what()));
    } catch (...) {
        // SyncError and BridgeInternalError do not derive from std::exception, so they end up here
        // and their own text is not passed on.
        status->code = 2;
        status->errorBuf = FfiConverterString::lower(QStringLiteral("The application's callback failed"));
    }
}

// A missing handle is only printed, since nothing further depends on it and the free callback has
// no status to report through.
template <class T>
void freeHandle(HandleMap<T>& map, const char* interface, uint64_t handle) {
    if (!map.remove(handle).ok())
        std::printf("%s: handle %llu was missing when freeing\n", interface, static_cast<unsigned long long>(handle));
    std::fflush(stdout);
}

// Unlike a free, a clone has to return a usable handle and has no status for an error, so a
// missing handle ends the process.
template <class T>
uint64_t cloneHandle(HandleMap<T>& map, const char* interface, uint64_t handle) {
    const BridgeResult<uint64_t> cloned = map.clone(handle);
    if (!cloned.ok()) fatalBridgeError(QStringLiteral("%1: handle %2 was missing when cloning").arg(QLatin1String(interface)).arg(handle));
    return cloned.value();
}

void providerFree(uint64_t handle) { freeHandle(songProviderHandles(), "SongProvider", handle); }
uint64_t providerClone(uint64_t handle) { return cloneHandle(songProviderHandles(), "SongProvider", handle); }

void providerCatalog(uint64_t handle, BridgeBuffer* out, BridgeCallStatus* status) {
    const auto provider = songProviderHandles().get(handle);
    // Only the status is filled in for a stale handle; the out slot stays untouched.
    if (!provider.ok()) return setStale(status);
    serve(status, [&] { *out = FfiConverterSequenceTypeSongEntry::lower(provider.value()->catalog()); });
}

// The handle is looked up first, but the result is examined only after lift has copied the text
// and released the buffer. Returning earlier would leak the argument on a stale handle.
void providerSongFile(uint64_t handle, BridgeBuffer songId, BridgeBuffer* out, BridgeCallStatus* status) {
    const auto provider = songProviderHandles().get(handle);
    // The argument is the application's to release, whether or not the handle is still there.
    const QString id = FfiConverterString::lift(songId);
    if (!provider.ok()) return setStale(status);
    serve(status, [&] { *out = FfiConverterOptionString::lower(provider.value()->songFile(id)); });
}

void providerIsAllowed(uint64_t handle, BridgeBuffer peer, int8_t* out, BridgeCallStatus* status) {
    const auto provider = songProviderHandles().get(handle);
    const QString peerId = FfiConverterString::lift(peer);
    if (!provider.ok()) return setStale(status);
    // The answer crosses as an 8-bit integer, so it goes through the converter instead of being
    // stored as a bool.
    serve(status, [&] { *out = FfiConverterBool::lower(provider.value()->isAllowed(peerId)); });
}

// The unnamed pointer stands in the place of the result slot, which a method without a result does
// not use.
void providerLog(uint64_t handle, BridgeBuffer line, void*, BridgeCallStatus* status) {
    const auto provider = songProviderHandles().get(handle);
    const QString text = FfiConverterString::lift(line);
    if (!provider.ok()) return setStale(status);
    serve(status, [&] { provider.value()->log(text); });
}

void progressFree(uint64_t handle) { freeHandle(transferProgressHandles(), "TransferProgress", handle); }
uint64_t progressClone(uint64_t handle) { return cloneHandle(transferProgressHandles(), "TransferProgress", handle); }

// Both arguments are plain integers, so a stale handle leaves no buffer to release.
void progressOnProgress(uint64_t handle, uint64_t received, uint64_t total, void*, BridgeCallStatus* status) {
    const auto progress = transferProgressHandles().get(handle);
    if (!progress.ok()) return setStale(status);
    serve(status, [&] { progress.value()->onProgress(received, total); });
}

// The engine keeps these pointers for the life of the process.
const SongProviderCallbacks kSongProviderTable{providerFree,      providerClone,     providerCatalog,
                                               providerSongFile,  providerIsAllowed, providerLog};
// Entries are matched to the table's fields by position, so their order must follow the struct's
// declaration. The same holds for the table above.
const TransferProgressCallbacks kTransferProgressTable{progressFree, progressClone, progressOnProgress};

}  // namespace

const SongProviderCallbacks* songProviderCallbackTable() { return &kSongProviderTable; }
const TransferProgressCallbacks* transferProgressCallbackTable() { return &kTransferProgressTable; }

// Engine-side objects. Each method hands the engine one extra reference, which the call consumes.

namespace {

// Gives a second handle for the same engine object. The proxy keeps its own for its destructor,
// while the clone is used up by the call it is passed to.
uint64_t cloneEngineObject(uint64_t handle) {
    return orEndProcess([&] {
        return callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().cloneObject(handle, status); });
    });
}

void freeEngineCallbackObject(uint64_t handle) {
    // A proxy built with NoHandle keeps handle 0 and owns nothing in the engine, so there is
    // nothing to free.
    if (handle == 0) return;
    orEndProcess([&] {
        callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { engine().freeCallbackObject(handle, status); });
    });
}

}  // namespace

// Frees the handle the proxy was built with. This is why the class cannot be copied: two copies
// would free the same handle.
SongProviderImpl::~SongProviderImpl() { freeEngineCallbackObject(handle_); }
uint64_t SongProviderImpl::cloneHandle() const { return cloneEngineObject(handle_); }

QList<SongEntry> SongProviderImpl::catalog() {
    return orEndProcess([&] {
        ensureBridgeInitialized();
        // The call consumes the handle it is given. Passing handle_ itself would leave the proxy
        // with a used-up handle, which its destructor would then free again.
        const uint64_t self = cloneHandle();
        return FfiConverterSequenceTypeSongEntry::lift(callEngine(
            DeclaredError::None, [&](BridgeCallStatus* status) { return engine().songProviderCatalog(self, status); }));
    });
}

std::optional<QString> SongProviderImpl::songFile(const QString& songId) {
    return orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        // The lowered text is not released here, since it passes to the engine with the call, just
        // as the callbacks above release the arguments they receive.
        const BridgeBuffer id = FfiConverterString::lower(songId);
        return FfiConverterOptionString::lift(callEngine(
            DeclaredError::None, [&](BridgeCallStatus* status) { return engine().songProviderSongFile(self, id, status); }));
    });
}

bool SongProviderImpl::isAllowed(const QString& peer) {
    return orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        const BridgeBuffer peerId = FfiConverterString::lower(peer);
        return FfiConverterBool::lift(callEngine(
            DeclaredError::None, [&](BridgeCallStatus* status) { return engine().songProviderIsAllowed(self, peerId, status); }));
    });
}

// There is no result to lift, but callEngine still checks the status, so a failed log call ends
// the process too.
void SongProviderImpl::log(const QString& line) {
    orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        const BridgeBuffer text = FfiConverterString::lower(line);
        callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { engine().songProviderLog(self, text, status); });
    });
}

TransferProgressImpl::~TransferProgressImpl() { freeEngineCallbackObject(handle_); }
uint64_t TransferProgressImpl::cloneHandle() const { return cloneEngineObject(handle_); }

// Each progress report costs two engine calls, one to clone the handle and one to deliver the
// numbers.
void TransferProgressImpl::onProgress(uint64_t received, uint64_t total) {
    orEndProcess([&] {
        ensureBridgeInitialized();
        const uint64_t self = cloneHandle();
        callEngine(DeclaredError::None, [&](BridgeCallStatus* status) {
            engine().transferProgressOnProgress(self, received, total, status);
        });
    });
}

}  // namespace harmolade::sync
