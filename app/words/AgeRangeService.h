#pragma once
// The one question the swear-word setting asks about the user's age: does the user share an age range
// at or above a gate? The answer is a shared range (with its bounds, either of which may be missing),
// a refusal to share, or an error when the question cannot be asked. Nothing is stored.

#include <optional>

#include <QFuture>
#include <QObject>

#include "core/Result.h"

namespace harmolade {

struct AgeRange {
    std::optional<int> lowerBound;  // the youngest age the range holds
    std::optional<int> upperBound;  // the oldest

    bool operator==(const AgeRange&) const = default;
};

struct AgeRangeResponse {
    // The range the user shared; none when they declined to share one.
    std::optional<AgeRange> shared;

    bool operator==(const AgeRangeResponse&) const = default;
};

class AgeRangeService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks for the user's age range around `gate` (in years). Finishes on the main thread with the
    // answer, or with an error when the question could not be asked.
    virtual QFuture<Result<AgeRangeResponse>> requestAgeRange(int gate) = 0;
};

}  // namespace harmolade
