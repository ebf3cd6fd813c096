/*
 * Holds at most one open question as a promise: requestAgeRange creates it and returns its future,
 * and an answer, a cancel or the last presenter leaving fulfils it through finish.
 */
#include "app/words/SelfDeclaredAgeRange.h"

#include <utility>

namespace harmolade {

namespace {

QFuture<Result<AgeRangeResponse>> failed(std::string message) {
    return QtFuture::makeReadyFuture(Result<AgeRangeResponse>(makeError(SelfDeclaredAgeRange::kErrorDomain, std::move(message))));
}

}  // namespace

SelfDeclaredAgeRange::~SelfDeclaredAgeRange() {
    // Whoever still waits hears that the question went unanswered.
    if (pending_) {
        pending_->addResult(Result<AgeRangeResponse>(AgeRangeResponse{}));
        pending_->finish();
    }
}

QFuture<Result<AgeRangeResponse>> SelfDeclaredAgeRange::requestAgeRange(int gate) {
    if (presenters_ == 0) return failed("the age question cannot be shown here");
    if (pending_) return failed("another age question is open");
    gate_ = gate;
    pending_ = std::make_unique<QPromise<Result<AgeRangeResponse>>>();
    pending_->start();
    // Taken before the signal, because a slot may answer at once and finish then empties pending_.
    QFuture<Result<AgeRangeResponse>> answer = pending_->future();
    emit askingChanged();
    return answer;
}

QString SelfDeclaredAgeRange::question() const {
    if (!pending_) return {};
    return QStringLiteral("Are you %1 or older?").arg(gate_);
}

void SelfDeclaredAgeRange::answerYes() {
    if (pending_) finish(AgeRangeResponse{AgeRange{gate_, std::nullopt}});
}

void SelfDeclaredAgeRange::answerNo() {
    // For a gate of 13 the range ends at 12.
    if (pending_) finish(AgeRangeResponse{AgeRange{std::nullopt, gate_ - 1}});
}

void SelfDeclaredAgeRange::cancel() {
    if (pending_) finish(AgeRangeResponse{});
}

void SelfDeclaredAgeRange::presenterAppeared() { ++presenters_; }

void SelfDeclaredAgeRange::presenterGone() {
    // The count stays at zero or above if a presenter leaves twice.
    if (presenters_ > 0) --presenters_;
    if (presenters_ == 0) cancel();
}

void SelfDeclaredAgeRange::finish(Result<AgeRangeResponse> answer) {
    // Moving the promise out first makes asking() false before the waiter is told, so code run by
    // finish() can ask again.
    auto promise = std::move(pending_);
    promise->addResult(std::move(answer));
    promise->finish();
    emit askingChanged();
}

}  // namespace harmolade
