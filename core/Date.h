#pragma once
// A point in time stored as seconds since 2001-01-01 00:00:00 UTC, the form records keep dates in.

#include <chrono>
#include <compare>

namespace harmolade {

struct Date {
    static constexpr double kUnixOffset = 978307200.0;  // 2001-01-01 in Unix seconds

    double sinceReferenceDate = 0;

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    double unixTime() const { return sinceReferenceDate + kUnixOffset; }
    static Date now() {
        using namespace std::chrono;
        const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        return fromUnix(static_cast<double>(us) / 1e6);
    }

    auto operator<=>(const Date&) const = default;
};

}  // namespace harmolade

template <>
struct std::hash<harmolade::Date> {
    std::size_t operator()(const harmolade::Date& d) const noexcept {
        return std::hash<double>{}(d.sinceReferenceDate == 0.0 ? 0.0 : d.sinceReferenceDate);
    }
};
