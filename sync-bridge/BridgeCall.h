#pragma once
// Calling the engine: the one-time contract check that every bridge operation passes first, the call
// wrapper that turns a call status into a value or a thrown error, and engine buffers made and released.
//
// Inside the bridge, failures travel as thrown SyncError or BridgeInternalError; operations that declare
// SyncError hand them to their caller as a BridgeResult, every other operation ends the process
// (orEndProcess), since a failure there means the two halves of the bridge disagree.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

#include "sync-bridge/BridgeErrors.h"
#include "sync-bridge/EngineEntries.h"

namespace harmolade::sync {

// Writes "HarmoladeSync: fatal error: <message>" to standard error and ends the process.
[[noreturn]] void fatalBridgeError(const QString& message);

// The contract check against one engine: computed once, on first use; concurrent first users wait for
// that one computation. On the way to Ready it registers the application's callback tables.
class BridgeGate {
public:
    enum class Outcome { Ready, ContractMismatch, ChecksumMismatch };

    explicit BridgeGate(const EngineEntries& entries) : entries_(entries) {}

    Outcome outcome();
    // Returns when the outcome is Ready; ends the process on a mismatch.
    void pass();

private:
    Outcome compute();

    const EngineEntries& entries_;
    std::once_flag once_;
    Outcome outcome_ = Outcome::Ready;
};

// The process's gate, against engine().
void ensureBridgeInitialized();

enum class DeclaredError { None, SyncError };

// Reads a call status after the call: returns on code 0, throws the call's error otherwise (code 3 ends
// the process). The status's error buffer is released on codes 1 and 2.
void checkCallStatus(BridgeCallStatus& status, DeclaredError declared);

// Passes the gate, calls `entry(&status)` and returns its result, or throws as checkCallStatus says.
template <class Entry>
auto callEngine(DeclaredError declared, Entry&& entry) {
    ensureBridgeInitialized();
    BridgeCallStatus status{0, BridgeBuffer{0, 0, nullptr}};
    if constexpr (std::is_void_v<decltype(entry(&status))>) {
        entry(&status);
        checkCallStatus(status, declared);
    } else {
        auto result = entry(&status);
        checkCallStatus(status, declared);
        return result;
    }
}

// Runs `step`, ending the process with the description of any bridge failure it throws.
template <class Step>
auto orEndProcess(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const SyncError& error) {
        fatalBridgeError(error.description());
    } catch (const BridgeInternalError& error) {
        fatalBridgeError(error.description());
    }
}

// Runs `step`, turning a thrown bridge failure into the result's error.
template <class T, class Step>
BridgeResult<T> asResult(Step&& step) {
    try {
        if constexpr (std::is_void_v<T>) {
            step();
            return {};
        } else {
            return step();
        }
    } catch (const SyncError& error) {
        return error;
    } catch (const BridgeInternalError& error) {
        return error;
    }
}

// A new engine buffer holding a copy of `bytes`. Ends the process on failure.
BridgeBuffer engineBufferFrom(const char* data, qsizetype count);
inline BridgeBuffer engineBufferFrom(const QByteArray& bytes) { return engineBufferFrom(bytes.constData(), bytes.size()); }

// Gives an engine buffer back. Ends the process on failure.
void releaseEngineBuffer(BridgeBuffer buffer);

}  // namespace harmolade::sync
