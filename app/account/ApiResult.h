#pragma once
// What a call to the maker's server ends with: its value, an ApiFailure, or another error that is not
// the server's (a body that cannot be written, an answer that cannot be read, a sign-in that cannot be
// kept on this computer). Screens show failureText() as it stands.

#include <cassert>
#include <utility>
#include <variant>

#include <QString>

#include "app/account/ApiFailure.h"
#include "core/Result.h"

namespace harmolade {

template <class T>
class ApiResult {
public:
    ApiResult(T value) : state_(std::move(value)) {}              // NOLINT: implicit by design
    ApiResult(ApiFailure failure) : state_(std::move(failure)) {}  // NOLINT
    ApiResult(Error error) : state_(std::move(error)) {}          // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    const ApiFailure* failure() const { return std::get_if<ApiFailure>(&state_); }
    const Error* error() const { return std::get_if<Error>(&state_); }
    bool is(ApiFailure::Kind kind) const { return failure() && failure()->kind == kind; }

    // The same failure as the result of another type. Precondition: !ok().
    template <class U>
    ApiResult<U> passedOn() const {
        if (const ApiFailure* f = failure()) return *f;
        return *error();
    }

    // The sentence the user reads; empty for a value.
    QString failureText() const {
        if (const ApiFailure* f = failure()) return f->text();
        if (const Error* e = error()) return QString::fromStdString(e->message);
        return {};
    }

private:
    std::variant<T, ApiFailure, Error> state_;
};

// A call whose success has no value.
struct ApiDone {
    bool operator==(const ApiDone&) const = default;
};
using ApiOutcome = ApiResult<ApiDone>;

}  // namespace harmolade
