/*
 * Formats a number in two steps: to_chars yields the shortest round-trip digits with their
 * exponent, then decimal or exponential lays them out. Both overloads share one template and
 * differ in the threshold they pass, 2^53 for double and 2^24 for float.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace harmolade {

namespace {

// The shortest round-trip digits of |value| (no dot) and the power of ten of the first digit.
struct Digits {
    std::string digits;
    int exponent = 0;  // value = d.ddd × 10^exponent
};

// 1500.0 is first written "1.5e+03", which splits into digits "15" and exponent 3.
template <class Float>
Digits shortestDigits(Float magnitude) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    (void)error;  // 64 characters always hold a float or double in scientific form
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    Digits result;
    for (char c : text.substr(0, e))
        if (c != '.') result.digits += c;
    result.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return result;
}

// The exponent gets at least two digits: digits "1" with exponent -5 give "1e-05".
std::string exponential(const Digits& d) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += '.' + d.digits.substr(1);
    out += d.exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(d.exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string decimal(const Digits& d) {
    const int digitCount = static_cast<int>(d.digits.size());
    // Digits "123" with exponent -3 get two zeros after the dot: "0.00123".
    if (d.exponent < 0) return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    const int whole = d.exponent + 1;  // digits before the dot
    // Digits "15" with exponent 3 need four whole places, so two zeros are appended: "1500.0".
    // Digits "125" with exponent 1 are split below into "12.5".
    if (whole >= digitCount) return d.digits + std::string(static_cast<std::size_t>(whole - digitCount), '0') + ".0";
    return d.digits.substr(0, static_cast<std::size_t>(whole)) + '.' + d.digits.substr(static_cast<std::size_t>(whole));
}

template <class Float>
std::string format(Float value, Float largestExactWhole) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // signbit also sees the sign of negative zero, which `value < 0` would miss, so -0.0 becomes
    // "-0.0".
    const std::string sign = std::signbit(value) ? "-" : "";
    if (value == 0) return sign + "0.0";
    const Float magnitude = std::fabs(value);
    const Digits d = shortestDigits(magnitude);
    // Both limits are still written as decimals: 0.0001 has exponent -4, and 2^53 itself is not
    // above the threshold.
    if (d.exponent < -4 || magnitude > largestExactWhole) return sign + exponential(d);
    return sign + decimal(d);
}

}  // namespace

std::string numberText(double value) { return format(value, 9007199254740992.0); }

std::string numberText(float value) { return format(value, 16777216.0f); }

}  // namespace harmolade
