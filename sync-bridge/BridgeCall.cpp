/*
 * Carries calls into the engine and turns their outcome into a value, a thrown error or the end of
 * the process. The first call runs the gate, which compares version and checksums and then
 * registers the callback tables; later calls reuse the stored outcome. After a call,
 * checkCallStatus reads the code and deals with the error buffer. Making and releasing buffers are
 * engine calls themselves, so they pass the same gate and status check.
 */
#include "sync-bridge/BridgeCall.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "sync-bridge/Callbacks.h"
#include "sync-bridge/Converters.h"

namespace harmolade::sync {

void fatalBridgeError(const QString& message) {
    std::fprintf(stderr, "HarmoladeSync: fatal error: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// Uses the entries directly, not through callEngine, which would re-enter this gate while
// call_once is still running. The tables are registered last, so an engine that fails a check
// never receives pointers into the application.
BridgeGate::Outcome BridgeGate::compute() {
    if (entries_.contractVersion() != expectedContractVersion()) return Outcome::ContractMismatch;
    const auto& expected = expectedChecksums();
    for (int index = 0; index < kChecksumCount; ++index)
        if (entries_.checksums[static_cast<size_t>(index)]() != expected[static_cast<size_t>(index)])
            return Outcome::ChecksumMismatch;
    entries_.initSongProviderVtable(songProviderCallbackTable());
    entries_.initTransferProgressVtable(transferProgressCallbackTable());
    return Outcome::Ready;
}

BridgeGate::Outcome BridgeGate::outcome() {
    // outcome_ starts as Ready, so it means something only after this line has run or waited for
    // the computation.
    std::call_once(once_, [this] { outcome_ = compute(); });
    return outcome_;
}

void BridgeGate::pass() {
    switch (outcome()) {
    case Outcome::Ready: return;
    case Outcome::ContractMismatch:
        fatalBridgeError(QStringLiteral("The sync engine's contract version does not match the application's. "
                                        "Clean the project and rebuild it."));
    case Outcome::ChecksumMismatch:
        fatalBridgeError(QStringLiteral("The sync engine's interface checksums do not match the application's. "
                                        "Clean the project and rebuild it."));
    }
}

void ensureBridgeInitialized() {
    // One gate per engine table; the table is only ever replaced by tests, before the first operation.
    static BridgeGate gate(engine());
    gate.pass();
}

void checkCallStatus(BridgeCallStatus& status, DeclaredError declared) {
    switch (status.code) {
    case 0: return;
    case 1:
        // Only a declared error tells how to decode the buffer; without one it is released unread.
        if (declared == DeclaredError::SyncError) throw liftFromBuffer<FfiConverterTypeSyncError>(status.errorBuf);
        releaseEngineBuffer(status.errorBuf);
        throw BridgeInternalError::of(BridgeInternalError::Case::unexpectedCallError);
    case 2:
        // An empty buffer is still handed back before the throw. With text in it, lift below does
        // the releasing.
        if (status.errorBuf.len == 0) {
            releaseEngineBuffer(status.errorBuf);
            throw BridgeInternalError::panic(QStringLiteral("The sync engine panicked without saying why"));
        }
        throw BridgeInternalError::panic(FfiConverterString::lift(status.errorBuf));
    case 3: fatalBridgeError(QStringLiteral("Cancellation not supported yet"));
    default:
        // What the buffer holds under a code nobody defined is unknown, so it is left alone.
        throw BridgeInternalError::of(BridgeInternalError::Case::unexpectedCallStatusCode);
    }
}

BridgeBuffer engineBufferFrom(const char* data, qsizetype count) {
    // The lent length is a signed 32-bit field, so a larger count would be cut by the cast below.
    if (count > std::numeric_limits<int32_t>::max())
        fatalBridgeError(QStringLiteral("A value too large for the sync engine's buffers"));
    const BridgeLentBytes lent{static_cast<int32_t>(count), reinterpret_cast<const uint8_t*>(count ? data : nullptr)};
    return orEndProcess([&] {
        return callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { return engine().bufferFromBytes(lent, status); });
    });
}

void releaseEngineBuffer(BridgeBuffer buffer) {
    orEndProcess([&] {
        callEngine(DeclaredError::None, [&](BridgeCallStatus* status) { engine().bufferFree(buffer, status); });
    });
}

}  // namespace harmolade::sync
