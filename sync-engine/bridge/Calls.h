#pragma once
// How a synchronous entry runs: its arguments are read, its operation runs under a guard, and its
// result or failure is handed to the application.
//
// An engine value becomes one of four kinds at the bridge: i8 (a bool), a buffer (a string as its raw
// bytes, anything else in the value encoding), an object handle (a counted reference), or nothing.
// Until it is handed over it is held as int8_t, OwnedBuffer, Ref<CountedObject> or std::monostate.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/CallFailure.h"
#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/OwnedBuffer.h"
#include "sync-engine/bridge/Values.h"
#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::bridge {

namespace detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class R>
struct IsSyncResult : std::false_type {};
template <class T>
struct IsSyncResult<Expected<T, SyncError>> : std::true_type {};

template <class R>
struct ValueOfResult {
    using Type = R;
};
template <class T>
struct ValueOfResult<Expected<T, SyncError>> {
    using Type = T;
};

}  // namespace detail

// The value an operation gives, without its declared error.
template <class R>
using ValueOf = typename detail::ValueOfResult<R>::Type;

// How the engine holds a value of type T until the application takes it.
template <class T>
using Lowered = std::conditional_t<
    std::is_void_v<T>, std::monostate,
    std::conditional_t<std::is_same_v<T, bool>, std::int8_t,
                       std::conditional_t<detail::IsRef<T>::value, Ref<CountedObject>, OwnedBuffer>>>;

template <class T>
Lowered<T> lowerResult(T&& value) {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Plain, bool>) return static_cast<std::int8_t>(value ? 1 : 0);
    else if constexpr (detail::IsRef<Plain>::value) return Ref<CountedObject>(std::forward<T>(value));
    else if constexpr (std::is_same_v<Plain, OwnedBuffer>) return std::forward<T>(value);
    else if constexpr (std::is_same_v<Plain, std::string>) return lowerString(value);
    else return lower(value);
}

// The C type each kind crosses as.
template <class V>
using CValue = std::conditional_t<
    std::is_same_v<V, std::monostate>, void,
    std::conditional_t<std::is_same_v<V, std::int8_t>, std::int8_t,
                       std::conditional_t<std::is_same_v<V, OwnedBuffer>, BridgeBuffer, std::uint64_t>>>;

// Hands a held value over to the application.
inline std::int8_t handOver(std::int8_t value) { return value; }
inline BridgeBuffer handOver(OwnedBuffer value) { return value.release(); }
inline std::uint64_t handOver(Ref<CountedObject> value) { return handleOf(value.release()); }
inline void handOver(std::monostate) {}

// What an entry returns whenever its status code is not 0.
template <class V>
CValue<V> zeroValue() {
    if constexpr (std::is_same_v<V, OwnedBuffer>) return zeroBuffer();
    else if constexpr (!std::is_void_v<CValue<V>>) return CValue<V>{0};
}

// Runs a synchronous entry's operation. `body` returns an engine value (or nothing), or an
// Expected<value, SyncError>. Success returns the value and leaves the status alone; the declared
// error is code 1; any exception is code 2 with its text ("Unknown panic!" without one). Every
// non-zero code returns the zero value.
template <class F>
auto guardedCall(BridgeCallStatus* status, F&& body) -> CValue<Lowered<ValueOf<std::invoke_result_t<F&>>>> {
    using R = std::invoke_result_t<F&>;
    using T = ValueOf<R>;
    using V = Lowered<T>;
    try {
        if constexpr (detail::IsSyncResult<R>::value) {
            R result = body();
            if (!result) {
                CallFailure::declared(result.error()).reportTo(status);
                return zeroValue<V>();
            }
            if constexpr (std::is_void_v<T>) return;
            else return handOver(lowerResult(std::move(result).value()));
        } else if constexpr (std::is_void_v<T>) {
            body();
        } else {
            return handOver(lowerResult(body()));
        }
    } catch (...) {
        CallFailure::ofCurrentException().reportTo(status);
        return zeroValue<V>();
    }
}

// Reads an argument buffer and releases it: a std::string is taken as its raw bytes, any other type
// from the value encoding. A buffer that breaks its rules is left alone. Failures throw ArgumentError
// naming the argument.
template <class T>
T liftArgument(std::string_view name, BridgeBuffer buffer) {
    OwnedBuffer owned;
    try {
        owned = OwnedBuffer::adopt(buffer);
    } catch (const BrokenBufferRule& broken) {
        throw ArgumentError(name, broken.what());
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return liftString(std::move(owned));
    } else {
        try {
            return lift<T>(std::move(owned));
        } catch (const BridgeReadError& unreadable) {
            throw ArgumentError(name, unreadable.what());
        }
    }
}

}  // namespace harmolade::engine::bridge
