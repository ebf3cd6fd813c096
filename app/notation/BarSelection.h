#pragma once
// An inclusive range of bars, counted from 0 as the notation page counts them.

#include <optional>

#include <QString>

#include "core/JsonCoding.h"

namespace harmolade {

class BarSelection {
public:
    // `first` must not be after `last`.
    BarSelection(int first, int last);

    // The range first…last, or none when last is before first.
    static std::optional<BarSelection> between(int first, int last);

    // A "selection" message: none unless "firstBar" and "lastBar" are integers and make a range.
    static std::optional<BarSelection> fromPage(const json::Json& message);

    int first() const { return first_; }
    int last() const { return last_; }

    // Counted from 1: "Bar 5" for bar 4 alone, "Bars 5–8" for bars 4 to 7.
    QString label() const;

    bool operator==(const BarSelection&) const = default;

private:
    int first_;
    int last_;
};

}  // namespace harmolade
