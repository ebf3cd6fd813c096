#pragma once
// What a media-server operation ends with: its value, a SourceError, another failure with its own
// sentence (a download's file-system failure, a Subsonic server's error code), or the caller's
// cancellation, which is never an error and is never shown.

#include <cassert>
#include <utility>
#include <variant>

#include <QFuture>
#include <QPromise>
#include <QString>

#include "core/Result.h"
#include "shared/sources/SourceError.h"

namespace harmolade {

struct SourceCancelled {
    bool operator==(const SourceCancelled&) const = default;
};

// Everything but the value: how an operation's failure moves on to the operation that awaited it.
using SourceFailure = std::variant<SourceError, Error, SourceCancelled>;

template <class T>
class SourceResult {
public:
    SourceResult(T value) : state_(std::move(value)) {}                  // NOLINT: implicit by design
    SourceResult(SourceError error) : state_(std::move(error)) {}        // NOLINT
    SourceResult(Error fileError) : state_(std::move(fileError)) {}      // NOLINT
    SourceResult(SourceCancelled cancelled) : state_(cancelled) {}       // NOLINT
    SourceResult(const SourceFailure& failure) {                         // NOLINT
        std::visit([this](const auto& f) { state_ = f; }, failure);
    }

    static SourceResult cancelled() { return SourceResult(SourceCancelled{}); }

    bool ok() const { return state_.index() == 0; }
    bool isCancelled() const { return std::holds_alternative<SourceCancelled>(state_); }
    const SourceError* sourceError() const { return std::get_if<SourceError>(&state_); }
    const Error* fileError() const { return std::get_if<Error>(&state_); }

    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    // Precondition: !ok().
    SourceFailure failure() const {
        if (const auto* e = sourceError()) return *e;
        if (const auto* e = fileError()) return *e;
        return SourceCancelled{};
    }

    // The sentence the user reads for a failure; empty for a value or a cancellation.
    QString failureText() const {
        if (const auto* e = sourceError()) return e->text();
        if (const auto* e = fileError()) return QString::fromStdString(e->message);
        return {};
    }

private:
    std::variant<T, SourceError, Error, SourceCancelled> state_;
};

// The one-shot end of an operation that delivers a SourceResult through a QFuture. When it is dropped
// before it finished (its reply or manager went away first), the operation ends as cancelled, so a
// waiting caller always hears back.
template <class T>
class SourceCompletion {
public:
    SourceCompletion() { promise_.start(); }
    ~SourceCompletion() { finish(SourceResult<T>::cancelled()); }
    SourceCompletion(const SourceCompletion&) = delete;
    SourceCompletion& operator=(const SourceCompletion&) = delete;

    QFuture<SourceResult<T>> future() { return promise_.future(); }
    bool isFinished() const { return finished_; }

    // Only the first call counts.
    void finish(SourceResult<T> result) {
        if (finished_) return;
        finished_ = true;
        promise_.addResult(std::move(result));
        promise_.finish();
    }

private:
    QPromise<SourceResult<T>> promise_;
    bool finished_ = false;
};

}  // namespace harmolade
