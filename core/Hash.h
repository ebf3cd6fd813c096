#pragma once
// Small helpers to combine hashes of record fields consistently with their equality.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace harmolade::hashing {

inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// 0.0 and -0.0 compare equal, so they must hash alike.
inline std::size_t ofDouble(double value) { return std::hash<double>{}(value == 0.0 ? 0.0 : value); }
inline std::size_t ofFloat(float value) { return std::hash<float>{}(value == 0.0F ? 0.0F : value); }

template <class T> std::size_t of(const T& value);
template <class T> std::size_t of(const std::optional<T>& value);
template <class T> std::size_t of(const std::vector<T>& values);
template <class T> std::size_t of(const std::set<T>& values);

template <class T>
std::size_t of(const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        return ofDouble(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return ofFloat(value);
    } else {
        return std::hash<T>{}(value);
    }
}

// Absent and present hash apart, then the value.
template <class T>
std::size_t of(const std::optional<T>& value) {
    std::size_t seed = value.has_value() ? 1 : 0;
    if (value) combine(seed, of(*value));
    return seed;
}

template <class T>
std::size_t of(const std::vector<T>& values) {
    std::size_t seed = values.size();
    for (const auto& v : values) combine(seed, of(v));
    return seed;
}

// Order-independent, so equal sets hash alike however they were built.
template <class T>
std::size_t of(const std::set<T>& values) {
    std::size_t sum = 0;
    for (const auto& v : values) sum += of(v) * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
    return sum ^ values.size();
}

template <class... Fields>
std::size_t all(const Fields&... fields) {
    std::size_t seed = 0;
    (combine(seed, of(fields)), ...);
    return seed;
}

}  // namespace harmolade::hashing
