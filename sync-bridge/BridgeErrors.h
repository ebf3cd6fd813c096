#pragma once
// The errors that reach callers of the sync engine: the engine's own SyncError, and the bridge's
// BridgeInternalError for a call or a value that went wrong on its way across. Operations that can fail
// return a BridgeResult holding the value or one of the two.

#include <QString>

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace harmolade::sync {

// The engine's error. Only Failed carries a text; the user-facing sentences of the others are the
// caller's to choose.
struct SyncError {
    enum class Case { Failed, Unreachable, NotAllowed, NotFound };

    Case kind = Case::Failed;
    QString message;  // Failed only

    static SyncError failed(QString message) { return {Case::Failed, std::move(message)}; }
    static SyncError unreachable() { return {Case::Unreachable, {}}; }
    static SyncError notAllowed() { return {Case::NotAllowed, {}}; }
    static SyncError notFound() { return {Case::NotFound, {}}; }

    bool operator==(const SyncError& other) const {
        return kind == other.kind && (kind != Case::Failed || message == other.message);
    }
    // "HarmoladeSync.SyncError.NotFound", "HarmoladeSync.SyncError.Failed(message: \"…\")".
    QString description() const;
};

size_t qHash(const SyncError& error, size_t seed = 0);

// A failure of the bridge itself. Never shown to users as it stands; callers log its description.
struct BridgeInternalError {
    enum class Case {
        panic,
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
    };

    Case kind = Case::panic;
    QString message;  // panic only

    static BridgeInternalError panic(QString message) { return {Case::panic, std::move(message)}; }
    static BridgeInternalError of(Case kind) { return {kind, {}}; }

    bool operator==(const BridgeInternalError&) const = default;
    QString description() const;
    // The case's own name ("unexpectedStaleHandle"), as it is reported to the engine.
    QString caseName() const;
};

using BridgeError = std::variant<SyncError, BridgeInternalError>;

QString describe(const BridgeError& error);

// A value (nothing, for T = void) or the error of an operation that declares SyncError.
template <class T>
class [[nodiscard]] BridgeResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    BridgeResult() requires std::is_void_v<T> : state_(std::in_place_index<0>) {}
    BridgeResult(Stored value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    BridgeResult(SyncError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
    BridgeResult(BridgeInternalError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
    BridgeResult(BridgeError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const Stored& value() const& { assert(ok()); return std::get<0>(state_); }
    Stored& value() & { assert(ok()); return std::get<0>(state_); }
    Stored&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    const BridgeError& error() const { assert(!ok()); return std::get<1>(state_); }
    // The engine's error, or null when the call succeeded or the bridge failed.
    const SyncError* syncError() const { return ok() ? nullptr : std::get_if<SyncError>(&std::get<1>(state_)); }
    const BridgeInternalError* internalError() const {
        return ok() ? nullptr : std::get_if<BridgeInternalError>(&std::get<1>(state_));
    }

private:
    std::variant<Stored, BridgeError> state_;
};

}  // namespace harmolade::sync
