#pragma once
// An optional number as views see it: a number, or undefined.

#include <optional>

#include <QVariant>

namespace harmolade {

inline QVariant toVariant(std::optional<double> number) { return number ? QVariant(*number) : QVariant(); }

// None for undefined, null or anything that is not a number.
inline std::optional<double> optionalNumber(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

}  // namespace harmolade
