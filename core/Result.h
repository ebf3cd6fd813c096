#pragma once
// A value or an error: what operations that can fail for outside reasons return.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace harmolade {

struct Error {
    std::string domain;   // component that failed ("json", "SongLibrary", an ONNX Runtime error …)
    int code = 1;
    std::string message;  // short plain sentence, shown to the user where the caller chooses

    bool operator==(const Error&) const = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}   // NOLINT: implicit by design
    Result(Error error) : state_(std::move(error)) {}  // NOLINT

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { assert(ok()); return std::get<T>(state_); }
    T& value() & { assert(ok()); return std::get<T>(state_); }
    T&& value() && { assert(ok()); return std::get<T>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const { assert(!ok()); return std::get<Error>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { assert(failed_); return error_; }

private:
    Error error_;
    bool failed_ = false;
};

inline Error makeError(std::string domain, std::string message, int code = 1) {
    return Error{std::move(domain), code, std::move(message)};
}

}  // namespace harmolade
