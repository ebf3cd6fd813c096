#pragma once
// What polling something that may not have finished gives: nothing yet, or its outcome. The waker given
// to a poll is kept when the answer is "nothing yet", and called once, from whichever thread makes
// progress possible (usually the worker that ended the awaited task), with no lock of the engine held.

#include <cassert>
#include <functional>
#include <optional>
#include <utility>

namespace harmolade::engine {

using Waker = std::function<void()>;

template <class T>
class [[nodiscard]] Poll {
public:
    static Poll pending() { return Poll(); }
    static Poll ready(T value) { return Poll(std::move(value)); }

    bool isReady() const { return value_.has_value(); }
    T& value() { assert(isReady()); return *value_; }
    T take() { assert(isReady()); return std::move(*value_); }

private:
    Poll() = default;
    explicit Poll(T value) : value_(std::move(value)) {}
    std::optional<T> value_;
};

template <>
class [[nodiscard]] Poll<void> {
public:
    static Poll pending() { return Poll(false); }
    static Poll ready() { return Poll(true); }

    bool isReady() const { return ready_; }
    void take() const { assert(ready_); }

private:
    explicit Poll(bool ready) : ready_(ready) {}
    bool ready_;
};

}  // namespace harmolade::engine
